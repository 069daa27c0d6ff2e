/*
 * Reads a key script file into HostOptions: option lines starting with -- and lines of script
 * tokens, with # comments. read_key_script_file loads the bytes and parse_key_script_text goes
 * through them line by line, handing tokens to parse_key_script and option values to
 * apply_host_option. Everything is gathered in a copy of the options that replaces the caller's at
 * the end, so a bad line changes nothing and is reported as name:line: message.
 */
#include "host/common/key_script_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/common/signal_option.h"

namespace {

constexpr std::array<std::string_view, 3> FILE_OPTIONS = {"--signal", "--battery", "--clock"};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

}  // namespace

bool parse_key_script_text(std::string_view text, std::string_view name, HostOptions& options,
                           std::string& error) {
    std::vector<ScriptStep> steps;
    HostOptions changed = options;  // nothing changes unless the whole file is good
    // The file's list replaces an earlier one, so the numbers given to its signal changes start
    // from 1.
    changed.signals.clear();
    int line_number = 0;
    const auto fail = [&](const std::string& what) {
        error = std::string(name) + ":" + std::to_string(line_number) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        ++line_number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
        // The comment is cut before trimming, which also removes the CR of a CR LF line end. A #
        // cuts inside an option's value too.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line.starts_with("--")) {
            const std::size_t gap = line.find_first_of(" \t=");
            const std::string_view option = line.substr(0, gap);
            const std::string_view value =
                gap == line.npos ? std::string_view{} : trimmed(line.substr(gap + 1));
            bool known = false;
            for (const std::string_view o : FILE_OPTIONS) known = known || o == option;
            if (!known) {
                return fail(
                    "a key script file may set --signal, --battery and --clock only, "
                    "not '" +
                    std::string(option) + "'");
            }
            // Skipped without a message, so a script holding a clock line can be used outside the
            // headless runner as well.
            if (option == "--clock" && changed.front != FRONT_HEADLESS) continue;
            std::string message;
            // After the first script token a --signal line changes the signal between two
            // passes, as a file dropped on the window does.
            if (option == "--signal" && !steps.empty()) {
                SignalSource source;
                if (const auto bad = parse_signal_option(value, source)) return fail(*bad);
                changed.signals.push_back(source);
                ScriptStep change;
                // The size after the push is a one-based position: the first change is 1 and its
                // source is signals[0].
                change.new_signal = static_cast<std::uint32_t>(changed.signals.size());
                steps.push_back(change);
                continue;
            }
            if (!apply_host_option(option, value, changed.front, changed, message)) {
                return fail(message);
            }
            continue;
        }
        std::vector<ScriptStep> more;
        std::string message;
        if (!parse_key_script(line, more, message)) return fail(message);
        steps.insert(steps.end(), more.begin(), more.end());
    }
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
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail state of text and not of in, so it passes as an empty script.
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        error = "cannot read key script '" + name + "': " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return parse_key_script_text(text.str(), name, options, error);
}
