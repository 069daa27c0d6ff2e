// A session recorded as it runs, as the key script file that the headless runner replays to
// the same LCD, byte for byte: the options of the power-on, then for every pass either the
// key it took or one more idle pass, and the calendar values the firmware read (CLOCK=S@R:
// the R-th read of the next pass saw S), since the free-running trigger follows the calendar,
// and with a probe every capture's start (PROBE=NS), which the window takes from the real
// clock. The files dropped on the window are --drop lines where they took effect.
// Only keys the device's queue accepted are recorded, each at the pass that took it, so
// keys dropped by a full queue or taken mid-pass replay exactly as they happened.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/key_queue.h"
#include "host/common/options/command_line.h"

class SessionRecorder {
   public:
    // Where the recording stands between two passes; cut back to it, the recording is the
    // one of a session that went on from there (the window's rewind).
    struct Mark {
        std::size_t body = 0;
        std::size_t line_length = 0;
        std::uint32_t idle = 0;
        std::int64_t last_seconds = -1;
        std::uint64_t passes = 0;
        std::vector<KeyCode> accepted;
    };
    // Starts a recording of a session powered on with options, the calendar at
    // calendar_seconds; what was recorded before is dropped.
    void begin(const HostOptions& options, std::int64_t calendar_seconds);
    // Starts a recording of a session that went on from the saved state in the file at
    // path; its replay starts from that file with --load-state.
    void begin_from_state(const std::string& path);
    // Any thread, still holding screen_lock across the core_offer_key that accepted key, so
    // the pass that takes it cannot finish before it is noted.
    void key_accepted(KeyCode key);
    // Firmware thread: every calendar value the firmware reads (a CalendarTap).
    void calendar_read(std::int64_t seconds);
    // Firmware thread, after every pass; took_key when the pass took a key.
    void pass_done(bool took_key);
    // Firmware thread: a capture started t0_ns into the probe's time (a ProbeTap).
    void probe_captured(std::int64_t t0_ns);
    // Firmware thread, between passes: the file at path, dropped on the window, became the
    // signal or the probe.
    void dropped(const std::string& path);
    // Firmware thread: a comment line at this point of the script.
    void comment(const std::string& text);
    // The file as it stands after the last pass. Firmware thread, or once it has ended.
    std::string text() const;
    std::uint64_t passes() const { return passes_; }
    // Firmware thread, between passes.
    Mark mark() const;
    // Firmware thread, between passes: back to a mark of this recording, the device put back
    // to the state it was in there.
    void cut_back(const Mark& mark);

   private:
    void token(const std::string& word);
    void flush_idle();

    mutable std::mutex keys_mutex_;
    std::deque<KeyCode> accepted_;  // accepted, not yet taken: the device queue's order
    std::string header_;
    std::string body_;
    std::size_t line_length_ = 0;
    std::uint32_t idle_ = 0;  // idle passes not yet written
    std::uint32_t reads_in_pass_ = 0;
    std::int64_t last_seconds_ = -1;
    std::uint64_t passes_ = 0;
};
