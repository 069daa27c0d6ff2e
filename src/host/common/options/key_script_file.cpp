/*
 * Turns the text of a key script file into HostOptions, and writes option values in the quoting it
 * can read back. Each line loses its comment and outer blanks, then goes either to the option
 * branch or to the key script parser. Steps gather in one list, and a signal or capture changed
 * midway is stored in a vector of the options, with a step holding its number. All of it happens
 * on a copy, which replaces the caller's options only after the last line has passed.
 */
#include "host/common/options/key_script_file.h"

#include <array>
#include <vector>

#include "host/common/options/dropped_file.h"
#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"
#include "host/common/options/signal_option.h"

namespace {

constexpr std::array<std::string_view, 5> FILE_OPTIONS = {"--signal", "--probe", "--battery",
                                                          "--clock", "--drop"};

// The carriage return counts as a blank, so a file with CRLF line ends parses the same as one with
// LF.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

bool needs_quotes(std::string_view value) {
    // An empty value is written bare, and unquote gives a bare empty value back as empty.
    if (value.empty()) return false;
    // Only blanks at the ends need quotes, since the reader trims them; a blank inside the value
    // survives as it is.
    if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
        value.back() == '\t') {
        return true;
    }
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '#' || c == '"' || c == '\\' || u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

// Where the line's comment starts, past any quoted value ('#' in quotes is the value's).
std::size_t comment_start(std::string_view line) {
    bool quoted_part = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Inside quotes a backslash hides the next character, so \" does not end the quoted part
        // and a '#' after it is still the value's. Outside quotes a backslash means nothing.
        if (quoted_part && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            quoted_part = !quoted_part;
        } else if (line[i] == '#' && !quoted_part) {
            return i;
        }
    }
    return line.npos;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An option's value as written: a value in double quotes loses them and its escapes.
bool unquote(std::string_view value, std::string& out, std::string& error) {
    out.clear();
    if (!value.starts_with('"')) {
        out = value;
        return true;
    }
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            if (i + 1 == value.size()) return true;
            error = "text after the closing quote";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the very last character yields '\0' here, which matches no escape and
        // ends in the error below.
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (next == '"' || next == '\\') {
            out += next;
            ++i;
        } else if (next == 'x' && i + 3 < value.size() && hex_digit(value[i + 2]) >= 0 &&
                   hex_digit(value[i + 3]) >= 0) {
            // The two digits make one byte: \x41 is 4 * 16 + 1 = 65, the letter A. Adding 3 here
            // and 1 in the loop passes all four characters of the escape.
            out += static_cast<char>(hex_digit(value[i + 2]) * 16 + hex_digit(value[i + 3]));
            i += 3;
        } else {
            error = "a backslash in quotes is \\\", \\\\ or \\xHH";
            return false;
        }
    }
    error = "no closing quote";
    return false;
}

}  // namespace

bool key_file_unquote(std::string_view value, std::string& out, std::string& error) {
    return unquote(value, out, error);
}

// The inverse of key_file_unquote. The characters that make needs_quotes answer true are the ones
// escaped here, except '#' and blanks, which the quotes alone protect.
std::string key_file_value(std::string_view value) {
    if (!needs_quotes(value)) return std::string(value);
    std::string out = "\"";
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            constexpr std::string_view HEX = "0123456789abcdef";
            out += "\\x";
            // High half first, always two digits, as unquote demands: a tab (9) becomes \x09 and
            // 0x7f becomes \x7f.
            out += HEX[u >> 4];
            out += HEX[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

bool parse_key_script_text(std::string_view text, std::string_view name, HostOptions& options,
                           std::string& error) {
    std::vector<ScriptStep> steps;
    HostOptions changed = options;  // nothing changes unless the whole file is good
    // Steps refer to these vectors by position, so entries left from before would shift the
    // numbers this file's steps store.
    changed.signals.clear();
    changed.probes.clear();
    int line_number = 0;
    // Takes line_number by reference, so the message names the line being read at the time of the
    // call.
    const auto fail = [&](const std::string& what) {
        error = std::string(name) + ":" + std::to_string(line_number) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++line_number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
        // The comment is cut before trimming, so blanks between the value and the '#' go too.
        line = trimmed(line.substr(0, comment_start(line)));
        if (line.empty()) continue;
        if (line.starts_with("--")) {
            // The first blank, tab or '=' ends the option's name, so "--battery X" and
            // "--battery=X" read alike. With none of them the value is empty.
            const std::size_t gap = line.find_first_of(" \t=");
            const std::string_view option = line.substr(0, gap);
            std::string value;
            if (std::string bad; !unquote(gap == line.npos ? std::string_view{}
                                                          : trimmed(line.substr(gap + 1)),
                                          value, bad)) {
                return fail(std::string(option) + ": " + bad);
            }
            bool known = false;
            for (const std::string_view o : FILE_OPTIONS) known = known || o == option;
            if (!known) {
                return fail(
                    "a key script file may set --signal, --probe, --battery and --clock "
                    "and note a --drop only, not '" +
                    std::string(option) + "'");
            }
            // Skipped only after the value was unquoted, so a badly quoted --clock line fails for
            // a window as well.
            if (option == "--clock" && changed.front != FRONT_HEADLESS) continue;
            std::string message;
            // After the first script token a --signal line changes the signal between two
            // passes, as a file dropped on the window does.
            if (option == "--signal" && !steps.empty()) {
                SignalSource source;
                if (const auto bad = parse_signal_option(value, source)) return fail(*bad);
                changed.signals.push_back(source);
                ScriptStep change;
                // Taken after push_back, so the numbers count from 1: the first signal stored gets
                // 1, not 0. The probes below are numbered the same way in their own vector.
                change.new_signal = static_cast<std::uint32_t>(changed.signals.size());
                steps.push_back(change);
                continue;
            }
            // A file dropped on the window, taken as the window took it.
            if (option == "--drop") {
                DroppedFile dropped;
                if (value.empty()) return fail("--drop needs a file name");
                // The file is read while the script is parsed, not when its step is reached, so a
                // dropped file that cannot be read fails the whole script before it runs.
                if (const auto bad = read_dropped_file(value, dropped)) return fail(*bad);
                if (dropped.state) return fail("--drop of a saved state: start with --load-state");
                ScriptStep change;
                if (dropped.probe) {
                    changed.probes.push_back(dropped.probe);
                    change.new_probe = static_cast<std::uint32_t>(changed.probes.size());
                } else {
                    changed.signals.push_back(dropped.signal);
                    change.new_signal = static_cast<std::uint32_t>(changed.signals.size());
                }
                steps.push_back(change);
                continue;
            }
            // Adds no step: a --probe or --battery line below script words does not mark a point
            // in the script, unlike --signal and --drop.
            if (!apply_host_option(option, value, changed.front, changed, message)) {
                return fail(message);
            }
            continue;
        }
        std::vector<ScriptStep> more;
        std::string message;
        // Each line is parsed on its own, so its errors carry the right line number and no token
        // can run over a line end.
        if (!parse_key_script(line, more, message)) return fail(message);
        steps.insert(steps.end(), more.begin(), more.end());
    }
    // Replaces the script even when the file held no steps, so a file of option lines alone leaves
    // an empty script.
    changed.script = std::move(steps);
    options = std::move(changed);
    return true;
}

bool read_key_script_file(std::string_view path, HostOptions& options, std::string& error) {
    const std::string name(path);
    if (name.empty()) {
        error = "--keys @FILE needs a file name";
        return false;
    }
    std::string text;
    if (std::string reason; !read_bounded_file(name, KEY_SCRIPT_FILE_MAX_BYTES, text, reason)) {
        error = "cannot read key script " + quoted_path(name) + ": " + reason;
        return false;
    }
    return parse_key_script_text(text, name, options, error);
}
