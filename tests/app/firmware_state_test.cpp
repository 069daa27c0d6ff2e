// The firmware's state as bytes: a state saved mid-session and loaded into a device that has
// lived another life carries on to the same frames, host copy and all; bytes that are not
// one whole state in range are refused with nothing changed.
#include "app/firmware_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/trace.h"
#include "app/core.h"
#include "app/settings.h"
#include "display/geometry.h"
#include "display/lcd.h"
#include "support/test_host.h"

namespace {

// Pseudo-random keys before most passes, as a user hammering the buttons.
struct Hammer {
    std::uint32_t state;
    void passes(int n, std::vector<std::uint64_t>* digests = nullptr) {
        for (int i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            const std::uint32_t pick = (state >> 16) % 8;  // 6 and 7: no key this pass
            if (pick < 6 && !core_key_pending()) core_push_key(static_cast<KeyCode>(pick + 1));
            core_run_pass();
            if (digests != nullptr) digests->push_back(frame_digest());
        }
    }
    // The frame, its cursor and the host's copy in one number.
    static std::uint64_t frame_digest() {
        std::uint64_t d = 0xcbf29ce484222325u;
        for (std::size_t i = 0; i < lcd_frame.px.size(); ++i) {
            d = (d ^ (static_cast<std::uint64_t>(test_host.image[i]) << 16 | lcd_frame.px[i])) *
                0x100000001b3u;
        }
        return (d ^ (lcd_cursor.x * 65536u + lcd_cursor.y)) * 0x100000001b3u;
    }
};

std::vector<std::uint8_t> saved_state() {
    std::vector<std::uint8_t> bytes(firmware_state_size());
    EXPECT_EQ(core_save_state(bytes), bytes.size());
    return bytes;
}

SignalSource signal_of(SignalKind kind, std::uint16_t period) {
    SignalSource s;
    s.kind = kind;
    s.period = period;
    return s;
}

struct SplitCase {
    const char* name;
    SignalSource signal;
    std::uint32_t seed;
    int before;  // passes before the save
    int after;   // passes compared after it
};

TEST(FirmwareState, LoadedStateCarriesOnToTheSameFrames) {
    SignalSource table = signal_of(SIGNAL_TABLE, 0);
    table.count = 5;
    table.table = {0, 4095, 2000, 100, 3000};
    const SplitCase cases[] = {
        {"triangle", SignalSource{}, 1, 400, 300},
        {"noise", signal_of(SIGNAL_NOISE, 120), 2, 250, 400},
        {"square", signal_of(SIGNAL_SQUARE, 50), 3, 777, 300},
        {"table", table, 4, 90, 500},
        {"at once", signal_of(SIGNAL_SINE, 300), 5, 0, 300},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        core_power_on({c.signal, 2});
        Hammer hammer{c.seed};
        hammer.passes(c.before);
        const std::vector<std::uint8_t> state = saved_state();
        const std::uint64_t slept = test_host.slept_ms;
        const Hammer resumed = hammer;
        std::vector<std::uint64_t> expected;
        hammer.passes(c.after, &expected);

        // Another life: another signal, battery and keys, so that every field differs.
        reset_all();
        core_power_on({signal_of(SIGNAL_DC, 2), 0});
        Hammer{c.seed + 100}.passes(333);
        test_host.slept_ms = slept;
        test_host.pixels_outside_operation = 0;
        ASSERT_TRUE(core_load_state(state));
        EXPECT_EQ(saved_state(), state);
        EXPECT_EQ(test_host.pixels_outside_operation, 0u);  // the load holds the lock
        Hammer again = resumed;
        std::vector<std::uint64_t> got;
        again.passes(c.after, &got);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], expected[i]) << "pass " << i << " after the load";
        }
    }
}

// The offset of a field in the bytes: where a save differs once the field is changed.
std::size_t offset_of(const std::function<void()>& change) {
    const std::vector<std::uint8_t> before = saved_state();
    change();
    const std::vector<std::uint8_t> after = saved_state();
    std::size_t i = 0;
    while (i < before.size() && before[i] == after[i]) ++i;
    return i;
}

TEST(FirmwareState, BadBytesAreRefusedWithNothingChanged) {
    reset_all();
    core_power_on({});
    Hammer{9}.passes(120);
    const std::vector<std::uint8_t> good = saved_state();
    const std::size_t vdiv = offset_of([] { settings.vdiv ^= 1; });
    const std::size_t menu_item = offset_of([] { settings.menu_item ^= 1; });
    const std::size_t key_rd = offset_of([] { key_queue.key_rd ^= 1; });
    const std::size_t count = offset_of([] { signal_source.count ^= 1; });
    const std::size_t shown = offset_of([] { trace_shown[7] ^= 1; });
    ASSERT_TRUE(core_load_state(good));  // the changes above undone

    struct Bad {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const auto set16 = [](std::size_t at, std::uint16_t v) {
        return [at, v](std::vector<std::uint8_t>& b) {
            b[at] = static_cast<std::uint8_t>(v);
            b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
    };
    const Bad bad[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"cut in the settings", [](auto& b) { b.resize(7); }},
        {"one byte more", [](auto& b) { b.push_back(0); }},
        {"V/div past its table", set16(vdiv, 12)},
        {"menu item past the ring", set16(menu_item, ITEM_COUNT)},
        {"key slot past the ring", [key_rd](auto& b) { b[key_rd] = 3; }},
        {"negative key slot", [key_rd](auto& b) { b[key_rd + 3] = 0x80; }},
        {"signal table too long", set16(count, SIGNAL_TABLE_SIZE + 1)},
        {"a trace row above the graticule", [shown](auto& b) { b[shown] = GRID_TOP + 1; }},
        {"a trace row past the screen", [shown](auto& b) { b[shown] = 255; }},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        settings.vdiv = 3;  // a state unlike the saved one, which a load would overwrite
        const std::vector<std::uint8_t> before = saved_state();
        const std::uint64_t calls = test_host.pixel_calls;
        EXPECT_FALSE(core_load_state(bytes));
        EXPECT_EQ(saved_state(), before);
        EXPECT_EQ(test_host.pixel_calls, calls);
    }
}

TEST(FirmwareState, SaveRefusesABufferTooSmall) {
    reset_all();
    core_power_on({});
    std::vector<std::uint8_t> bytes(firmware_state_size() - 1, 0xAA);
    EXPECT_EQ(core_save_state(bytes), 0u);
    bytes.push_back(0xAA);
    EXPECT_EQ(core_save_state(bytes), bytes.size());
}

}  // namespace
