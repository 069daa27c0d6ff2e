#include "host/desktop/workbench.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "app/core.h"
#include "host/common/firmware_thread.h"
#include "host/common/gif_writer.h"
#include "host/common/host_clock.h"
#include "host/common/host_probe.h"
#include "host/common/lcd_snapshot.h"
#include "host/common/output_file.h"
#include "host/common/png_writer.h"
#include "host/common/probe_option.h"
#include "host/common/session_record.h"
#include "host/common/signal_option.h"
#include "host/desktop/script_player.h"
#include "platform/platform.h"

namespace {

struct Workbench {
    SessionRecorder recorder;
    ScriptPlayer player;
    std::string record_path;  // --record
    std::atomic<bool> record_toggle{false};
    std::atomic<bool> gif_toggle{false};
    std::atomic<bool> recording{false};  // F9 running
    std::atomic<bool> gif_running{false};
    std::mutex signal_mutex;  // guards the dropped signal or capture below
    bool signal_pending = false;
    SignalSource signal;
    std::string signal_spec;
    bool probe_pending = false;
    std::shared_ptr<const ProbeSignal> probe;  // a dropped CSV or WAV capture
    // Firmware thread only.
    std::string recording_name;  // the file F9 writes when it stops
    GifWriter* gif = nullptr;
    std::int64_t last_frame_ms = 0;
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

void save_recording(const std::string& path) {
    const std::string text = bench.recorder.text();
    std::string error;
    if (write_file_atomically(path, text.data(), text.size(), error)) {
        std::fprintf(stderr, "hr7413-sim: saved %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
    }
}

void end_gif() {
    if (bench.gif == nullptr) return;
    const std::int64_t ms = steady_ms() - bench.last_frame_ms;
    bench.gif->add_frame(held_frame, static_cast<std::uint32_t>(ms < 0 ? 0 : ms));
    std::string error;
    if (bench.gif->close(error)) {
        std::fprintf(stderr, "hr7413-sim: saved GIF with %u frames\n", bench.gif->frames());
    } else {
        std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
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

}  // namespace

void workbench_open(const HostOptions& options) {
    bench.recorder.begin(options, host_time_seconds());
    bench.player = ScriptPlayer(options.script);
    bench.record_path = options.record;
    host_clock_tap_calendar(tap_calendar);
}

bool workbench_push_key(KeyCode key) {
    // Held across both, so the pass that takes the key cannot end before it is noted.
    ScopedLock guard(screen_lock);
    const bool accepted = core_offer_key(key);
    if (accepted) bench.recorder.key_accepted(key);
    return accepted;
}

void workbench_drop_file(const std::string& path) {
    // A CSV or WAV capture goes on the probe; anything else is read as a signal file.
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".csv" || ext == ".wav") {
        ProbeSignal probe;
        if (const auto error = parse_probe_option(ext.substr(1) + ":" + path, probe)) {
            std::fprintf(stderr, "hr7413-sim: %s; the signal stays as it was\n", error->c_str());
            return;
        }
        {
            std::lock_guard<std::mutex> guard(bench.signal_mutex);
            bench.probe = std::make_shared<const ProbeSignal>(std::move(probe));
            bench.probe_pending = true;
            bench.signal_pending = false;
        }
        std::fprintf(stderr, "hr7413-sim: the probe now plays %s\n", path.c_str());
        return;
    }
    SignalSource source;
    if (const auto error = read_signal_file(path, source)) {
        std::fprintf(stderr, "hr7413-sim: %s; the signal stays as it was\n", error->c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(bench.signal_mutex);
        bench.signal = source;
        bench.signal_spec = "file:" + path;
        bench.signal_pending = true;
        bench.probe_pending = false;
    }
    std::fprintf(stderr, "hr7413-sim: the signal is now %s\n", path.c_str());
}

void workbench_toggle_record() {
    bench.record_toggle = true;
}

void workbench_toggle_gif() {
    bench.gif_toggle = true;
}

std::string workbench_status() {
    std::string status;
    if (bench.recording) status = "recording";
    if (bench.gif_running) status += status.empty() ? "GIF" : ", GIF";
    return status;
}

void workbench_before_pass() {
    {
        std::lock_guard<std::mutex> guard(bench.signal_mutex);
        // Between passes on this thread, where the captures are taken: a probe moved to
        // the new point. A signal file takes the probe off, so the memory keeps its values.
        if (bench.probe_pending) {
            host_probe_attach(bench.probe);
            bench.probe_pending = false;
        }
        if (bench.signal_pending) {
            host_probe_attach(nullptr);
            core_set_signal(bench.signal);
            bench.recorder.signal_changed(bench.signal_spec);
            bench.signal_pending = false;
        }
    }
    if (const KeyCode key = bench.player.next_pass(); key != KEY_NONE) {
        workbench_push_key(key);
    }
}

void workbench_after_pass(bool took_key) {
    bench.recorder.pass_done(took_key);
    const bool gif_toggled = bench.gif_toggle.exchange(false);
    // The clock only for a GIF: fast-forward runs this after every pass.
    const std::int64_t now = gif_toggled || bench.gif != nullptr ? steady_ms() : 0;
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
                std::fprintf(stderr, "hr7413-sim: recording GIF %s\n", path.c_str());
            } else {
                std::fprintf(stderr, "hr7413-sim: %s\n", error.c_str());
            }
        } else {
            end_gif();
            return;
        }
    }
    if (bench.gif != nullptr) {
        gif_frame(now);
        if (bench.gif != nullptr) host_bitmap_to_rgb(held_frame);
    }
}

void workbench_snapshot_saved(const std::string& png_path) {
    if (!bench.recording && bench.record_path.empty()) return;
    std::string path = png_path;
    if (path.ends_with(".png")) path.resize(path.size() - 4);
    save_recording(path + ".keys");
}

void workbench_close() {
    host_clock_tap_calendar(nullptr);
    end_gif();
    if (bench.recording) {
        save_recording(bench.recording_name);
        bench.recording = false;
    }
    if (!bench.record_path.empty()) save_recording(bench.record_path);
}
