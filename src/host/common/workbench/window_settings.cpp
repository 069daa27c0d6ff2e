/*
 * Turns window settings into "name value" lines and back, and merges what was read into the host's
 * options. Reading goes from a size-bounded file through the line parser into a local copy, which
 * reaches the caller only when every line was good. Writing builds the whole text first and hands
 * it over in one piece. The merge fills in what the command line left open and reports a signal or
 * probe that no longer applies as a problem instead of failing. Helpers at the end check a kept
 * window position against the screens and name the state file.
 */
#include "host/common/workbench/window_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"
#include "host/common/options/key_script_file.h"
#include "host/common/files/output_file.h"
#include "host/common/os/utf8_path.h"

namespace {

constexpr std::string_view FILE_HEADER =
    "# hr7413-sim window settings: written whole when the window closes\n";
// Far more than a settings file needs; a larger one is not a settings file.
constexpr std::size_t SETTINGS_MAX_BYTES = 64 * 1024;
// Window positions within this distance of the origin either way: no screen is larger.
constexpr std::uint64_t POSITION_REACH = 1'000'000;

// The sign is taken off and the rest parsed as 0..reach, so "-5" is read as 5 and negated. The
// reach must fit an int, as the result is cast to one; on failure the output is untouched.
bool signed_number(std::string_view text, std::int64_t reach, int& out) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    std::uint64_t n = 0;
    if (!parse_decimal(text, 0, static_cast<std::uint64_t>(reach), n)) return false;
    out = negative ? -static_cast<int>(n) : static_cast<int>(n);
    return true;
}

// Tells a damaged file from an unknown setting: "zoom" passes here and is skipped later, while
// "Zoom" or "zoom2" fails the whole file.
bool setting_name(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(),
                                        [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// One "name value" line into s; false and the reason for a bad value.
bool read_line(std::string_view name, std::string_view value, WindowSettings& s,
               std::string& error) {
    std::uint64_t n = 0;
    if (name == "scale") {
        // Starts at 1 because 0 in the struct means that no scale is kept.
        if (!parse_decimal(value, 1, MAX_SCALE, n)) {
            error = "scale is 1.." + std::to_string(MAX_SCALE);
            return false;
        }
        s.scale = static_cast<int>(n);
    } else if (name == "position") {
        const std::size_t space = value.find(' ');
        // X may already be stored when Y turns out bad; that does no harm, as the parser fills a
        // local copy and drops it on failure.
        if (space == value.npos || !signed_number(value.substr(0, space), POSITION_REACH, s.x) ||
            !signed_number(value.substr(space + 1), POSITION_REACH, s.y)) {
            error = "position is two whole numbers X Y";
            return false;
        }
        s.has_position = true;
    } else if (name == "pass-ms") {
        if (!parse_decimal(value, 0, MAX_PASS_MS, n)) {
            error = "pass-ms is 0.." + std::to_string(MAX_PASS_MS);
            return false;
        }
        s.pass_ms = static_cast<std::uint32_t>(n);
        s.has_pass_ms = true;
    } else if (name == "signal" || name == "probe" || name == "pictures") {
        std::string text;
        if (!key_file_unquote(value, text, error)) return false;
        if (text.empty()) {
            error = std::string(name) + " needs a value";
            return false;
        }
        (name == "signal" ? s.signal : name == "probe" ? s.probe : s.pictures) = text;
    }
    // An unknown name also ends here and counts as read, with nothing stored.
    return true;
}

}  // namespace

std::string window_settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // The base directory rules: a relative path is to be ignored.
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/hr7413-sim/settings";
}

std::string window_settings_text(const WindowSettings& s) {
    std::string text(FILE_HEADER);
    if (s.scale > 0) text += "scale " + std::to_string(s.scale) + "\n";
    if (s.has_position) {
        text += "position " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
    }
    if (s.has_pass_ms) text += "pass-ms " + std::to_string(s.pass_ms) + "\n";
    // One of the two at most is written, and the probe wins when both are set.
    if (!s.probe.empty()) {
        text += "probe " + key_file_value(s.probe) + "\n";
    } else if (!s.signal.empty()) {
        text += "signal " + key_file_value(s.signal) + "\n";
    }
    if (!s.pictures.empty()) text += "pictures " + key_file_value(s.pictures) + "\n";
    return text;
}

bool parse_window_settings(std::string_view text, WindowSettings& out, std::string& error) {
    WindowSettings read;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        // A last line without a newline gives npos, which the minimum turns into the rest of the
        // text; the removal below is capped likewise, so it cannot go past the end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view value =
            space == line.npos ? std::string_view() : line.substr(space + 1);
        std::string reason;
        if (!setting_name(name)) {
            reason = "not a setting";
        } else if (!read_line(name, value, read, reason)) {
            // Keeps a refused line from passing as good, since the check below looks at the reason
            // alone.
            if (reason.empty()) reason = "bad value";
        }
        if (!reason.empty()) {
            error = "line " + std::to_string(line_number) + ": " + reason;
            return false;
        }
    }
    // Assigned only after the last line, so a failure part way leaves the caller's settings as
    // they were.
    out = std::move(read);
    return true;
}

SettingsFile read_window_settings(const std::string& path, WindowSettings& out,
                                  std::string& error) {
    std::error_code ec;
    const auto type = std::filesystem::status(utf8_path(path), ec).type();
    // Only a missing file is a first start; one that exists but cannot be read goes on to the read
    // below and is reported as damaged.
    if (type == std::filesystem::file_type::not_found) {
        return SettingsFile::ABSENT;
    }
    std::string text;
    std::string reason;
    if (!read_bounded_file(path, SETTINGS_MAX_BYTES, text, reason) ||
        !parse_window_settings(text, out, reason)) {
        error = "damaged settings file " + quoted_path(path) + " (" + reason +
                "); the settings are ignored and written anew at the close";
        return SettingsFile::DAMAGED;
    }
    return SettingsFile::READ;
}

bool write_window_settings(const std::string& path, const WindowSettings& settings,
                           std::string& error) {
    const std::filesystem::path folder = utf8_path(path).parent_path();
    std::error_code ec;
    // An existing folder is no error here, so this can run before every write.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the folder " + quoted_path(path_utf8(folder)) + ": " + ec.message();
        return false;
    }
    const std::string text = window_settings_text(settings);
    return write_file_atomically(path, text.data(), text.size(), error);
}

void apply_window_settings(const WindowSettings& settings, HostOptions& options,
                           std::vector<std::string>& problems) {
    if (!options.scale_given && settings.scale > 0) {
        options.scale = settings.scale;
        // Marked as given so that window_settings_close stores the scale again from the options.
        options.scale_given = true;
    }
    if (!options.pass_ms_given && settings.has_pass_ms) options.pass_ms = settings.pass_ms;
    // The signal and the probe are one choice: a command line naming either makes it.
    if (!options.signal_text.empty() || !options.probe_text.empty()) return;
    const bool probe = !settings.probe.empty();
    const std::string& choice = probe ? settings.probe : settings.signal;
    if (choice.empty()) return;
    // Tried on a copy, so a refused signal or probe leaves the options untouched.
    HostOptions applied = options;
    std::string error;
    if (apply_host_option(probe ? "--probe" : "--signal", choice, options.front, applied, error)) {
        options = std::move(applied);
    } else {
        problems.push_back("the last " + std::string(probe ? "probe" : "signal") +
                           " is left out: " + error);
    }
}

bool window_position_shown(int x, int y, int w, int h, std::span<const ScreenRect> screens) {
    // A window smaller than the strip needs to show only its own size.
    const int need_w = std::min(w, 64);
    const int need_h = std::min(h, 16);
    for (const ScreenRect& s : screens) {
        const int left = std::max(x, s.x);
        const int right = std::min(x + w, s.x + s.w);
        const int top = std::max(y, s.y);
        // Only the top strip counts, and it must lie on one screen in full height. With a screen
        // from (0, 0), a window 464 wide at x = -400 still shows 64 pixels and passes, at -401 it
        // fails; at y = -1 only 15 of the 16 rows are left, so it fails too.
        const int bottom = std::min(y + need_h, s.y + s.h);
        if (right - left >= need_w && bottom - top >= need_h) return true;
    }
    return false;
}

std::string window_state_path(const std::string& settings_path) {
    return path_utf8(utf8_path(settings_path).parent_path() / "state.hr7413");
}
