#include "host/common/workbench/workbench.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core.h"
#include "host/common/options/dropped_file.h"
#include "host/common/workbench/firmware_thread.h"
#include "host/common/files/gif_writer.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/workbench/lcd_snapshot.h"
#include "host/common/workbench/pause_gate.h"
#include "host/common/workbench/rewind_ring.h"
#include "host/common/files/state_file.h"
#include "host/common/files/state_json.h"
#include "host/common/files/output_file.h"
#include "host/common/files/png_writer.h"
#include "host/common/os/utf8_path.h"
#include "host/common/workbench/session_record.h"
#include "host/common/workbench/user_message.h"
#include "host/common/workbench/script_player.h"
#include "host/common/text/error_text.h"
#include "platform/platform.h"

namespace {

// The files dropped on the window, read on a thread of their own: a large capture takes
// seconds to read, which the event loop must not wait for. Shared with that thread, which
// may outlive the workbench when the window closes in the middle of a read.
struct DropLoads {
    struct Loaded {
        std::string path;
        DroppedFile file;
        SavedState state;  // when file.state
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> waiting;  // dropped, not yet read, in drop order
    std::deque<Loaded> loaded;        // read, not yet in effect
    bool reading = false;
    bool closing = false;
};

struct Workbench {
    SessionRecorder recorder;
    ScriptPlayer player;
    std::string record_path;  // --record
    std::atomic<bool> record_toggle{false};
    std::atomic<bool> gif_toggle{false};
    std::atomic<bool> recording{false};  // F9 running
    std::atomic<bool> gif_running{false};
    std::atomic<bool> save_state_asked{false};
    std::atomic<bool> load_state_asked{false};
    std::atomic<bool> rewinding{false};  // Backspace held
    std::string state_path;              // F2 and F3; empty: none
    std::shared_ptr<DropLoads> loads;
    std::thread loader;
    std::string last_drop;  // firmware thread, read after it ends
    bool last_drop_probe = false;
    // Firmware thread only.
    std::string recording_name;  // the file F9 writes when it stops
    GifWriter* gif = nullptr;
    std::int64_t last_frame_ms = 0;
    RewindRing ring;
    std::vector<std::uint8_t> state_bytes;  // the state after the last pass, for the ring
    bool rewind_at_end_said = false;
    std::shared_ptr<const ProbeSignal> probe;  // the one attached
};

Workbench bench;
// Made when F8 starts a GIF: its frames are most of a megabyte, which a session without one
// should neither construct nor touch.
std::unique_ptr<GifWriter> gif_writer;
// A frame's delay is known only when the next one comes: the frame after each pass is kept
// until then.
ScreenRgb held_frame;

void tap_calendar(std::int64_t seconds) {
    bench.recorder.calendar_read(seconds);
}

void tap_probe(std::int64_t t0_ns) {
    bench.recorder.probe_captured(t0_ns);
}

// One line on standard error, escaped as every error line is (a path may hold anything),
// and the window's latest message.
void say(const std::string& text) {
    user_message(text, steady_ms());
}

void load_dropped_files(std::shared_ptr<DropLoads> loads) {
    std::unique_lock<std::mutex> lock(loads->mutex);
    while (true) {
        loads->wake.wait(lock, [&] { return loads->closing || !loads->waiting.empty(); });
        if (loads->closing) return;
        const std::string path = std::move(loads->waiting.front());
        loads->waiting.pop_front();
        loads->reading = true;
        lock.unlock();
        DropLoads::Loaded done{path, {}, {}};
        auto error = read_dropped_file(path, done.file);
        if (!error && done.file.state) error = state_file_read(path, done.state);
        lock.lock();
        loads->reading = false;
        if (loads->closing) return;
        if (error) {
            say(*error + (done.file.state ? "; the device stays as it was"
                                          : "; the signal stays as it was"));
        } else if (done.file.state) {
            loads->loaded.push_back(std::move(done));
        } else {
            say((done.file.probe ? "the probe now plays " : "the signal is now ") + path);
            loads->loaded.push_back(std::move(done));
        }
        firmware_thread_nudge();  // the next pass takes it, not the end of a quiet sleep
    }
}

// "hr7413-YYYYMMDD-HHMMSS.keys" (or another ending), free of any file in the folder.
std::string fresh_name(const char* ending) {
    std::string name = snapshot_name(std::time(nullptr));
    name.replace(name.size() - 4, 4, ending);
    std::string path = name;
    for (int n = 2; std::FILE* f = std::fopen(path.c_str(), "rb"); ++n) {
        std::fclose(f);
        path = name.substr(0, name.size() - std::char_traits<char>::length(ending)) + "-" +
               std::to_string(n) + ending;
    }
    return path;
}

bool save_recording(const std::string& path) {
    const std::string text = bench.recorder.text();
    std::string error;
    const bool saved = write_file_atomically(path, text.data(), text.size(), error);
    say(saved ? "saved " + path : error);
    return saved;
}

void end_gif() {
    if (bench.gif == nullptr) return;
    const std::int64_t ms = steady_ms() - bench.last_frame_ms;
    bench.gif->add_frame(held_frame, static_cast<std::uint32_t>(ms < 0 ? 0 : ms));
    std::string error;
    if (bench.gif->close(error)) {
        say("saved GIF with " + std::to_string(bench.gif->frames()) + " frames");
    } else {
        say(error);
    }
    bench.gif = nullptr;
    bench.gif_running = false;
}

void gif_frame(std::int64_t now) {
    const std::int64_t ms = now - bench.last_frame_ms;
    bench.last_frame_ms = now;
    if (!bench.gif->add_frame(held_frame, static_cast<std::uint32_t>(ms < 0 ? 0 : ms))) {
        end_gif();
    }
}

// The state there is now into the ring, with the probe and the recording's length beside it.
void keep_for_rewind() {
    bench.state_bytes.resize(core_state_size());
    bench.state_bytes.resize(core_save_state(bench.state_bytes));
    RewindTag tag;
    tag.probe = bench.probe;
    tag.probe_front = host_probe_front_state();
    tag.recording = bench.recorder.mark();
    bench.ring.push(bench.state_bytes, tag, steady_ms());
}

// Firmware thread, between passes: carries on from a state read from path. The recording
// starts again from it, since what led to it is not in this session.
void load_state(const SavedState& state, const std::string& path) {
    ScopedLock guard(screen_lock);
    if (!core_load_state(state.firmware)) {
        say("state file " + quoted_path(path) + " is damaged (its firmware state)");
        return;
    }
    host_probe_resume(state.probe, nullptr, state.probe_front);
    bench.recorder.begin_from_state(path);
    bench.probe = state.probe;
    bench.ring.clear();
    keep_for_rewind();
    say("state loaded from " + path);
}

void serve_state_keys() {
    if (bench.save_state_asked.exchange(false)) {
        if (bench.state_path.empty()) {
            say("no settings folder (--no-config) to save the state in");
        } else {
            SavedState state = saved_state_now(bench.recorder.passes());
            // The window's calendar is the system's: a run resumed headless goes on from
            // the moment of the save.
            state.clock = {};
            state.clock.t0_seconds = host_time_seconds();
            std::string error;
            const std::string bytes = state_file_bytes(state, false);
            // The settings folder is made on the first close; a save may come before.
            std::error_code made;
            std::filesystem::create_directories(utf8_path(bench.state_path).parent_path(), made);
            if (write_file_atomically(bench.state_path, bytes.data(), bytes.size(), error)) {
                say("state saved to " + bench.state_path);
            } else {
                say(error);
            }
        }
    }
    if (bench.load_state_asked.exchange(false)) {
        SavedState state;
        if (bench.state_path.empty()) {
            say("no settings folder (--no-config) to load a state from");
        } else if (const auto error = state_file_read(bench.state_path, state)) {
            say(*error + "; the device stays as it was");
        } else {
            load_state(state, bench.state_path);
        }
    }
}

}  // namespace

bool workbench_check_record(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    // A missing folder, a folder, a place that cannot be written: the temporary file the
    // recording goes through cannot be made.
    OutputFile file;
    if (!file.open(path, error)) return false;
    file.discard();
    return !device_refuses_writes(path, error);
}

namespace {
bool offer_key(KeyCode key);
}  // namespace

void workbench_open(const HostOptions& options) {
    firmware_thread_offer_keys(offer_key);
    bench.recorder.begin(options, host_time_seconds());
    bench.player = ScriptPlayer(options.script);
    bench.record_path = options.record;
    bench.probe = options.probe;
    bench.ring.clear();
    bench.state_bytes.clear();
    bench.rewinding = false;
    bench.loads = std::make_shared<DropLoads>();
    bench.loader = std::thread(load_dropped_files, bench.loads);
    host_clock_tap_calendar(tap_calendar);
    host_probe_tap(tap_probe);
}

namespace {

bool offer_key(KeyCode key) {
    // Held across both, so the pass that takes the key cannot end before it is noted.
    ScopedLock guard(screen_lock);
    const bool accepted = core_offer_key(key);
    if (accepted) bench.recorder.key_accepted(key);
    return accepted;
}

}  // namespace

bool workbench_push_key(KeyCode key) {
    if (firmware_thread_park_key(key, steady_ms())) return true;
    return offer_key(key);
}

void workbench_drop_file(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(bench.loads->mutex);
        bench.loads->waiting.push_back(path);
    }
    bench.loads->wake.notify_one();
}

bool workbench_loading() {
    std::lock_guard<std::mutex> guard(bench.loads->mutex);
    return bench.loads->reading || !bench.loads->waiting.empty();
}

std::string workbench_last_drop(bool& probe) {
    probe = bench.last_drop_probe;
    return bench.last_drop;
}

void workbench_toggle_record() {
    bench.record_toggle = true;
}

void workbench_toggle_gif() {
    bench.gif_toggle = true;
}

void workbench_set_state_file(const std::string& path) {
    bench.state_path = path;
}

void workbench_save_state() {
    bench.save_state_asked = true;
}

void workbench_load_state() {
    bench.load_state_asked = true;
}

bool workbench_key_request(HostAction action, bool first) {
    void (*const ask)() = action == HOST_RECORD       ? workbench_toggle_record
                          : action == HOST_GIF        ? workbench_toggle_gif
                          : action == HOST_SAVE_STATE ? workbench_save_state
                          : action == HOST_LOAD_STATE ? workbench_load_state
                                                      : nullptr;
    if (ask == nullptr) return false;
    if (first) {
        ask();
        pause_gate_request();
    }
    return true;
}

void workbench_rewind(bool on) {
    bench.rewinding = on;
}

bool workbench_rewind_step() {
    if (!bench.rewinding) {
        bench.rewind_at_end_said = false;
        return false;
    }
    RewindTag tag;
    // Under the lock a key push takes, so a key is either in the state put back or after it.
    ScopedLock guard(screen_lock);
    if (!bench.ring.step_back(bench.state_bytes, tag)) {
        if (!bench.rewind_at_end_said) say("rewind: no earlier pass kept");
        bench.rewind_at_end_said = true;
        return true;
    }
    core_load_state(bench.state_bytes);
    host_probe_resume(tag.probe, nullptr, tag.probe_front);
    bench.probe = tag.probe;
    bench.recorder.cut_back(tag.recording);
    return true;
}

std::size_t workbench_rewind_steps() {
    return bench.ring.steps();
}

std::size_t workbench_rewind_bytes() {
    return bench.ring.bytes();
}

std::string workbench_status() {
    std::string status;
    if (bench.recording) status = "recording";
    if (bench.gif_running) status += status.empty() ? "GIF" : ", GIF";
    if (workbench_loading()) status += status.empty() ? "loading" : ", loading";
    if (bench.rewinding) status += status.empty() ? "rewinding" : ", rewinding";
    return status;
}

void workbench_before_pass() {
    std::deque<DropLoads::Loaded> loaded;
    {
        std::lock_guard<std::mutex> guard(bench.loads->mutex);
        loaded.swap(bench.loads->loaded);
    }
    // Between passes on this thread, where the captures are taken: a probe moved to the new
    // point. A signal file takes the probe off, so the memory keeps its values.
    // The first state the rewind can reach: the start-up's frame.
    if (bench.ring.steps() == 0 && bench.state_bytes.empty()) keep_for_rewind();
    for (const DropLoads::Loaded& drop : loaded) {
        if (drop.file.state) {
            load_state(drop.state, drop.path);
            continue;
        }
        bench.recorder.dropped(drop.path);
        bench.last_drop = drop.path;
        bench.last_drop_probe = drop.file.probe != nullptr;
        host_probe_attach(drop.file.probe);
        bench.probe = drop.file.probe;
        if (!drop.file.probe) core_set_signal(drop.file.signal);
    }
    if (const KeyCode key = bench.player.next_pass(); key != KEY_NONE) {
        workbench_push_key(key);
    }
}

namespace {

// F9 and F8 asked for since the last call; false when a GIF ended here.
bool serve_toggles(std::int64_t now) {
    serve_state_keys();
    const bool gif_toggled = bench.gif_toggle.exchange(false);
    if (bench.record_toggle.exchange(false)) {
        if (!bench.recording) {
            bench.recording_name = fresh_name(".keys");
            bench.recorder.comment("F9: recording started after pass " +
                                   std::to_string(bench.recorder.passes()));
            bench.recording = true;
        } else {
            save_recording(bench.recording_name);
            bench.recording = false;
        }
    }
    if (gif_toggled) {
        if (bench.gif == nullptr) {
            std::string error;
            const std::string path = fresh_name(".gif");
            gif_writer = std::make_unique<GifWriter>();
            if (gif_writer->open(path, error)) {
                bench.gif = gif_writer.get();
                bench.gif_running = true;
                bench.last_frame_ms = now;
                host_bitmap_to_rgb(held_frame);
                say("recording GIF " + path);
            } else {
                say(error);
            }
        } else {
            end_gif();
            return false;
        }
    }
    return true;
}

}  // namespace

void workbench_after_pass(bool took_key) {
    bench.recorder.pass_done(took_key);
    keep_for_rewind();
    // The clock only for a GIF: fast-forward runs this after every pass.
    const std::int64_t now = bench.gif_toggle || bench.gif != nullptr ? steady_ms() : 0;
    if (!serve_toggles(now)) return;
    if (bench.gif != nullptr) {
        gif_frame(now);
        if (bench.gif != nullptr) host_bitmap_to_rgb(held_frame);
    }
}

void workbench_between_passes() {
    serve_toggles(steady_ms());
}

void workbench_save_snapshot(const std::string& folder) {
    std::string error;
    const std::string png_path = save_lcd_snapshot(state_json(), error, folder);
    if (png_path.empty()) {
        user_message(error, steady_ms());
        return;
    }
    user_message("saved " + png_path, steady_ms());
    if (!bench.recording && bench.record_path.empty()) return;
    std::string path = png_path;
    if (path.ends_with(".png")) path.resize(path.size() - 4);
    save_recording(path + ".keys");
}

bool workbench_close() {
    host_clock_tap_calendar(nullptr);
    host_probe_tap(nullptr);
    bool reading = false;
    {
        std::lock_guard<std::mutex> guard(bench.loads->mutex);
        bench.loads->closing = true;
        bench.loads->waiting.clear();
        bench.loads->loaded.clear();
        reading = bench.loads->reading;
    }
    bench.loads->wake.notify_one();
    // A read in progress cannot be called off: its thread is left to the process's end.
    if (reading) {
        bench.loader.detach();
    } else {
        bench.loader.join();
    }
    end_gif();
    if (bench.recording) {
        save_recording(bench.recording_name);
        bench.recording = false;
    }
    return bench.record_path.empty() || save_recording(bench.record_path);
}
