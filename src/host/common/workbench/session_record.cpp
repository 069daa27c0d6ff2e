/*
 * Builds a replayable key script from two strings: a header of options set at the start and a body
 * that grows as the session runs. Words pass through one wrapping routine, while idle passes are
 * only counted and become a single number once something has to follow them. Whatever is added to
 * the body flushes that count first, or it would replay too early. The queue of accepted keys is
 * shared with the threads that offer keys and has a mutex; the other fields have none and rely on
 * calls coming from the firmware thread.
 */
#include "host/common/workbench/session_record.h"

#include <filesystem>

#include "host/common/options/key_script_file.h"

namespace {

constexpr std::size_t LINE_WIDTH = 72;

std::string absolute_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // When the path cannot be resolved it is kept as given, so recording goes on.
    return ec ? path : absolute.string();
}

// The replay may run in another folder: a file is named by its absolute path.
std::string portable_file(const std::string& text) {
    // With /home/u as the folder, "csv:a.csv" becomes "csv:/home/u/a.csv"; text with none of these
    // prefixes passes unchanged.
    for (const std::string_view prefix : {"file:", "csv:", "wav:"}) {
        if (text.starts_with(prefix)) {
            return std::string(prefix) + absolute_path(text.substr(prefix.size()));
        }
    }
    return text;
}

std::string option_line(std::string_view option, const std::string& value) {
    return std::string(option) + " " + key_file_value(value) + "\n";
}

}  // namespace

void SessionRecorder::begin(const HostOptions& options, std::int64_t calendar_seconds) {
    {
        std::lock_guard<std::mutex> guard(keys_mutex_);
        accepted_.clear();
    }
    header_ = "# hr7413-sim session recorded in the window\n";
    header_ += "# replay: hr7413-sim --headless --keys @FILE [--screenshot PNG]\n";
    if (!options.signal_text.empty()) {
        header_ += option_line("--signal", portable_file(options.signal_text));
    }
    if (!options.probe_text.empty()) {
        header_ += option_line("--probe", portable_file(options.probe_text));
    }
    header_ += "--battery " + std::to_string(options.power_on.battery) + "\n";
    header_ += "--clock " + std::to_string(calendar_seconds) + "\n";
    body_.clear();
    line_length_ = 0;
    idle_ = 0;
    reads_in_pass_ = 0;
    // No reading has been written yet, so the first one gets its CLOCK word even when it equals
    // the --clock line.
    last_seconds_ = -1;
    passes_ = 0;
}

void SessionRecorder::begin_from_state(const std::string& path) {
    HostOptions none;
    // Called for its resets; the header it builds is replaced below.
    begin(none, 0);
    // The state brings the signal, the probe, the battery and the clock: the replay takes
    // none of them from here.
    header_ = "# hr7413-sim session recorded in the window from a saved state\n";
    header_ += "# replay: hr7413-sim --headless --load-state " + key_file_value(absolute_path(path)) +
               " --keys @FILE [--screenshot PNG]\n";
}

void SessionRecorder::key_accepted(KeyCode key) {
    std::lock_guard<std::mutex> guard(keys_mutex_);
    accepted_.push_back(key);
}

void SessionRecorder::token(const std::string& word) {
    // The 1 is the joining space: at length 69 a two-character word just fits (72), at 70 it
    // starts a new line. A word longer than the width stands uncut on its own line.
    if (line_length_ > 0 && line_length_ + 1 + word.size() > LINE_WIDTH) {
        body_ += "\n";
        line_length_ = 0;
    }
    if (line_length_ > 0) {
        body_ += " ";
        ++line_length_;
    }
    body_ += word;
    line_length_ += word.size();
}

void SessionRecorder::flush_idle() {
    if (idle_ == 0) return;
    token(std::to_string(idle_));
    idle_ = 0;
}

void SessionRecorder::calendar_read(std::int64_t seconds) {
    // Counted even when the value is unchanged, since the index must match the replay's reads:
    // after 5, a pass reading 5, 5, 6 gives CLOCK=6@2.
    const std::uint32_t read = reads_in_pass_++;
    if (seconds == last_seconds_) return;
    last_seconds_ = seconds;
    flush_idle();
    // Appended piece by piece: g++ 12 warns falsely on "literal" + std::string here.
    std::string word = "CLOCK=";
    word.append(std::to_string(seconds));
    if (read > 0) word.append("@").append(std::to_string(read));
    token(word);
}

void SessionRecorder::pass_done(bool took_key) {
    ++passes_;
    reads_in_pass_ = 0;
    KeyCode key = KEY_NONE;
    if (took_key) {
        std::lock_guard<std::mutex> guard(keys_mutex_);
        // Without a noted key the pass counts as idle, so the script still has it.
        if (!accepted_.empty()) {
            key = accepted_.front();
            accepted_.pop_front();
        }
    }
    if (key == KEY_NONE) {
        ++idle_;
        return;
    }
    flush_idle();
    // The word stands for the key and the pass that took it, so idle_ does not grow.
    token(std::string(button_caption(key)));
}

void SessionRecorder::probe_captured(std::int64_t t0_ns) {
    flush_idle();
    std::string word = "PROBE=";
    word.append(std::to_string(t0_ns));
    token(word);
}

void SessionRecorder::dropped(const std::string& path) {
    flush_idle();
    if (line_length_ > 0) body_ += "\n";
    body_ += option_line("--drop", absolute_path(path));
    line_length_ = 0;
}

void SessionRecorder::comment(const std::string& text) {
    flush_idle();
    if (line_length_ > 0) body_ += "\n";
    body_ += "# " + text + "\n";
    line_length_ = 0;
}

std::string SessionRecorder::text() const {
    std::string out = header_ + "# " + std::to_string(passes_) + " passes after the start-up\n";
    out += body_;
    if (idle_ > 0) {
        // A 32-bit count has at most 10 digits, so room for 10 is asked whatever the number:
        // length 61 stays on the line, 62 breaks. The count itself stays pending, as the recording
        // may go on.
        if (line_length_ > 0) out += line_length_ + 1 + 10 > LINE_WIDTH ? "\n" : " ";
        out += std::to_string(idle_);
        out += "\n";
    } else if (line_length_ > 0) {
        out += "\n";
    }
    return out;
}

SessionRecorder::Mark SessionRecorder::mark() const {
    // The body is only appended to between marks, so its length is enough to restore it.
    Mark m{body_.size(), line_length_, idle_, last_seconds_, passes_, {}};
    std::lock_guard<std::mutex> guard(keys_mutex_);
    m.accepted.assign(accepted_.begin(), accepted_.end());
    return m;
}

void SessionRecorder::cut_back(const Mark& mark) {
    if (mark.body <= body_.size()) body_.resize(mark.body);
    line_length_ = mark.line_length;
    idle_ = mark.idle;
    last_seconds_ = mark.last_seconds;
    passes_ = mark.passes;
    reads_in_pass_ = 0;
    // The device's queue is put back with the state: the keys waiting in it are those.
    std::lock_guard<std::mutex> guard(keys_mutex_);
    accepted_.assign(mark.accepted.begin(), mark.accepted.end());
}
