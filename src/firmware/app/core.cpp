#include "app/core.h"

#include <atomic>

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "app/firmware_state.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "platform/platform.h"

namespace {

// Counted here rather than in the key queue: the queue's layout is the device's own.
std::atomic<std::uint64_t> keys_taken{0};

}  // namespace

void core_reset() {
    firmware_reset();
    keys_taken.store(0, std::memory_order_relaxed);
}

void core_power_on(const PowerOnOptions& options) {
    core_reset();
    // After the reset, which restores the power-on values, and before the start-up, which
    // fills the sample memory from signal_source and first draws the battery.
    signal_source = options.signal;
    settings.battery = options.battery <= BATTERY_STATE_MAX ? options.battery : BATTERY_STATE_MAX;
    firmware_startup();
}

void core_run_pass() {
    std::int32_t before;
    {
        ScopedLock guard(screen_lock);
        before = key_queue.key_rd;
    }
    firmware_pass();
    // The read index moves exactly when a pass takes a key; only this thread moves it.
    if (key_queue.key_rd != before) keys_taken.fetch_add(1, std::memory_order_relaxed);
}

std::uint32_t core_passes_to_redraw() {
    return firmware_passes_to_redraw();
}

void core_set_signal(const SignalSource& signal) {
    signal_source = signal;
    fill_test_signal();
}

void core_run(const PowerOnOptions& options) {
    core_power_on(options);
    while (!host_stop_requested()) core_run_pass();
}

void core_push_key(KeyCode key) {
    key_push(key);
}

bool core_offer_key(KeyCode key) {
    ScopedLock guard(screen_lock);
    const std::int32_t before = key_queue.key_wr;
    key_push(key);
    return key_queue.key_wr != before;
}

bool core_key_pending() {
    ScopedLock guard(screen_lock);
    return key_queue.key_rd != key_queue.key_wr;
}

std::uint64_t core_keys_taken() {
    return keys_taken.load(std::memory_order_relaxed);
}

void core_state_fields(StateIo& io) {
    std::uint64_t taken = keys_taken.load(std::memory_order_relaxed);
    io.u64(taken);
    if (io.mode() == StateIo::READ) keys_taken.store(taken, std::memory_order_relaxed);
}

// Under the lock a key push takes, so the key queue is read or written whole: a window's
// host thread pushes keys while the firmware thread saves between passes.
std::size_t core_state_size() {
    ScopedLock guard(screen_lock);
    return firmware_state_size();
}

std::size_t core_save_state(std::span<std::uint8_t> out) {
    ScopedLock guard(screen_lock);
    return firmware_state_save(out);
}

// A load also stores the frame's changed pixels, which the host copy takes under this lock.
bool core_load_state(std::span<const std::uint8_t> bytes) {
    ScopedLock guard(screen_lock);
    return firmware_state_load(bytes);
}

std::span<const std::uint16_t, LCD_WIDTH * LCD_HEIGHT> core_frame() {
    return lcd_frame.px;
}
