/*
 * Holds the program's options in one table and derives from it the command-line parser, the usage
 * text and the manual page. parse_host_args finds the row for each argument, settles its value and
 * calls the row's apply function, which checks the value and stores it in HostOptions;
 * apply_host_option does the same for an option already split from its value. A row's front-end
 * bits decide where it is accepted and where it is listed. parse_key_script turns the text of
 * --keys into steps. Failures come back as false with a message in error.
 */
#include "host/common/options/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"
#include "host/common/options/key_script_file.h"
#include "host/common/options/probe_option.h"
#include "host/common/options/signal_option.h"

namespace {

using ApplyFn = bool (*)(HostOptions&, std::string_view value, std::string& error);

// One option as parser and help both see it. An empty value_name makes it a flag, for which
// parse_host_args refuses a value, and made_help, when set, is used in place of help. apply
// returns false with error filled in when it turns the value down.
struct OptionRow {
    std::string_view name;
    std::string_view value_name;  // empty for an option that takes no value
    std::uint8_t fronts;          // FrontEnd bits of the hosts that carry it out
    std::string_view help;        // empty: made by made_help
    ApplyFn apply;
    std::string (*made_help)() = nullptr;  // a help made from another table
};

// The command lines of the program: the headless runner and the window of the system.
constexpr std::uint8_t NATIVE = FRONT_HEADLESS | FRONT_SDL | FRONT_WIN32;
constexpr std::uint8_t WINDOWS = FRONT_SDL | FRONT_WIN32;
constexpr std::uint8_t EVERY_HOST = NATIVE | FRONT_WEB;

// Made when asked for, since the key names come from key_token_list. The pass range is spelled out
// in this text while the parser checks against MAX_PASSES, so a change of the limit has to be made
// in both.
std::string keys_help() {
    std::string text = "key script run after start-up, tokens separated by white space:\n";
    text.append(key_token_list('|'));
    text.append(
        " (any case) push\n"
        "that key and run one pass; a number 0..10000000 runs that many\n"
        "passes; CLOCK=S[@R] holds the calendar at S seconds from the R-th\n"
        "calendar read on (default 0); PROBE=NS starts the next capture NS\n"
        "ns into the probe's time. @FILE reads the script from a file:\n"
        "'#' starts a comment, a line starting with -- is an option\n"
        "(--signal, --probe, --battery, --clock, and --drop PATH, a file\n"
        "dropped on the window), its value in double quotes when it holds\n"
        "'#' (\\\" \\\\ \\xHH inside), as the window's recordings hold.\n"
        "The window plays the script at the pass period, then the keys are\n"
        "yours; it keeps the real calendar");
    return text;
}

std::string signal_help() {
    return std::string(signal_option_help());
}

// A whole number within lo..hi, or the one wording of a bad number.
bool number(std::string_view name, std::string_view value, std::uint64_t lo, std::uint64_t hi,
            std::uint64_t& out, std::string& error) {
    if (parse_decimal(value, lo, hi, out)) return true;
    // The range in the message comes from the same lo and hi as the check, so the two cannot drift
    // apart.
    error = "bad number " + quoted(value) + " for " + std::string(name) + " (" +
            std::to_string(lo) + ".." + std::to_string(hi) + ")";
    return false;
}

// Tests for an empty name and nothing more; no file is opened here. The empty case is reached with
// --gif= or with an empty argument. Given twice, the later name replaces the earlier one.
bool file_name(std::string& field, std::string_view name, std::string_view value,
               std::string& error) {
    if (value.empty()) {
        error = std::string(name) + " needs a file name";
        return false;
    }
    field = std::string(value);
    return true;
}

// The order of the rows is the order of the synopsis, the help and the manual page. The array size
// has to follow the number of rows: one row too many does not compile. The --headless row stores
// nothing, because the mode reaches the parser as its front argument; the row lets the word stand
// on the command line and be listed.
constexpr std::array<OptionRow, 24> OPTIONS{{
    {"--headless", "", NATIVE, "run without a window (the headless runner)",
     [](HostOptions&, std::string_view, std::string&) { return true; }},
    {"--keys",
     "SCRIPT",
     NATIVE,
     {},
     [](HostOptions& o, std::string_view v, std::string& e) {
         // The file reader gets the whole options object and not just the script, because a script
         // file may carry option lines as well.
         if (v.starts_with('@')) return read_key_script_file(v.substr(1), o, e);
         return parse_key_script(v, o.script, e);
     },
     keys_help},
    {"--passes", "N", FRONT_HEADLESS,
     "further passes after the script (default 0; at most 10000000)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         // Parsed in 64 bits and narrowed after the range check, so the cast keeps the value as
         // long as the limit fits the field. The other numeric rows work the same way.
         std::uint64_t n = 0;
         if (!number("--passes", v, 0, MAX_PASSES, n, e)) return false;
         o.passes = static_cast<std::uint32_t>(n);
         return true;
     }},
    {"--clock", "SECONDS", FRONT_HEADLESS,
     "calendar time at start-up in whole seconds (default: the real time);\n"
     "it then advances with the virtual clock",
     [](HostOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!number("--clock", v, 0, MAX_CLOCK_SECONDS, n, e)) return false;
         o.clock = static_cast<std::int64_t>(n);
         return true;
     }},
    {"--lcd-dump", "FILE", FRONT_HEADLESS,
     "after the last pass, the LCD memory: 76800 little-endian 16-bit\n"
     "values, element y * 320 + x, bottom row first. For this and the\n"
     "other outputs: - is standard output; a name whose extension says\n"
     "another format, and one file named twice, are refused",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.lcd_dump, "--lcd-dump", v, e);
     }},
    {"--screenshot", "FILE", FRONT_HEADLESS,
     "after the last pass, the screen as a 320 x 240 RGB PNG; its text\n"
     "chunk \"hr7413:state\" holds the --state-json document",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.screenshot, "--screenshot", v, e);
     }},
    {"--state-json", "FILE", FRONT_HEADLESS,
     "after the last pass, the settings, requests, acquisition state,\n"
     "readout texts and trace rows as JSON (schema in\n"
     "docs/state-document.md)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.state_json, "--state-json", v, e);
     }},
    {"--gif", "FILE", FRONT_HEADLESS,
     "an animated GIF of the run after the start-up: a frame after every\n"
     "pass (or every --gif-every N), each shown for the time its passes\n"
     "take in the window (40 ms, HOLD's 100 ms); lossless",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.gif, "--gif", v, e);
     }},
    {"--save-state", "FILE", FRONT_HEADLESS,
     "after the last pass, the whole device as a state file that\n"
     "--load-state resumes (format in docs/saved-states.md); a probe's\n"
     "recording is named with a hash of its values, not copied (see\n"
     "--embed-recording)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.save_state, "--save-state", v, e);
     }},
    {"--load-state", "FILE", FRONT_HEADLESS,
     "start from a state file (or a --screenshot taken with --embed-state)\n"
     "instead of power-on: its signal, probe, battery and clock, so\n"
     "--signal, --probe, --battery and --clock are refused with it",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.load_state, "--load-state", v, e);
     }},
    {"--embed-state", "", FRONT_HEADLESS,
     "the --screenshot's state chunk holds the state file too, so that\n"
     "--load-state can reopen the picture",
     [](HostOptions& o, std::string_view, std::string&) {
         // A flag's value argument is empty and is ignored.
         o.embed_state = true;
         return true;
     }},
    {"--embed-recording", "", FRONT_HEADLESS,
     "a saved state holds the probe recording's values, so that it loads\n"
     "where the recording's file is not",
     [](HostOptions& o, std::string_view, std::string&) {
         o.embed_recording = true;
         return true;
     }},
    {"--gif-every", "N", FRONT_HEADLESS,
     "a GIF frame after every Nth pass, N = 1..10000 (default 1)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         // The range starts at 1, since there is no such thing as a frame after every 0th pass.
         if (!number("--gif-every", v, 1, MAX_GIF_EVERY, n, e)) return false;
         o.gif_every = static_cast<std::uint32_t>(n);
         return true;
     }},
    {"--quiet", "", FRONT_HEADLESS,
     "leave out the start and end lines; without it they go to standard\n"
     "output, or to standard error when an output is -",
     [](HostOptions& o, std::string_view, std::string&) {
         o.quiet = true;
         return true;
     }},
    {"--scale", "N", WINDOWS,
     "enlarge the window N times, N = 1..6 (default: the largest that\n"
     "takes at most half the screen each way; one too large for the\n"
     "screen becomes the largest that fits)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!number("--scale", v, 1, MAX_SCALE, n, e)) return false;
         o.scale = static_cast<int>(n);
         // Tells a scale asked for from one left at its default, which the number alone cannot
         // show.
         o.scale_given = true;
         return true;
     }},
    {"--pass-ms", "MS", WINDOWS | FRONT_WEB,
     "minimum period of one main-loop pass in milliseconds\n"
     "(default 40; 0 runs the loop unpaced)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!number("--pass-ms", v, 0, MAX_PASS_MS, n, e)) return false;
         o.pass_ms = static_cast<std::uint32_t>(n);
         o.pass_ms_given = true;
         return true;
     }},
    {"--record", "FILE", WINDOWS,
     "record the session from power-on and write it to FILE when the\n"
     "window closes: options and a key script with idle pass counts that\n"
     "hr7413-sim --headless --keys @FILE replays to the same LCD",
     [](HostOptions& o, std::string_view v, std::string& e) {
         return file_name(o.record, "--record", v, e);
     }},
    {"--no-config", "", WINDOWS,
     "neither read nor write the window's settings (scale, position,\n"
     "pace, last signal or probe, picture folder), kept in\n"
     "$XDG_CONFIG_HOME/hr7413-sim/settings (~/.config by default),\n"
     "on Windows in %APPDATA%\\hr7413-sim\\settings",
     [](HostOptions& o, std::string_view, std::string&) {
         o.no_config = true;
         return true;
     }},
    {"--log-keys", "", WINDOWS, "write every key pushed to the device on standard error",
     [](HostOptions& o, std::string_view, std::string&) {
         o.log_keys = true;
         return true;
     }},
    {"--signal",
     "SPEC",
     EVERY_HOST,
     {},
     [](HostOptions& o, std::string_view v, std::string& e) {
         // The result is the other way round from the rows' own: a message means failure and none
         // means success.
         if (const auto message = parse_signal_option(v, o.power_on.signal)) {
             e = *message;
             return false;
         }
         // The text as typed is kept beside the parsed source, and is stored after the parse has
         // succeeded.
         o.signal_text = std::string(v);
         return true;
     },
     signal_help},
    {"--probe", "SPEC", EVERY_HOST, PROBE_OPTION_HELP,
     [](HostOptions& o, std::string_view v, std::string& e) {
         // Parsed into a local and then shared as const, so a bad SPEC leaves an earlier probe and
         // its text in place.
         ProbeSignal probe;
         if (const auto message = parse_probe_option(v, probe)) {
             e = *message;
             return false;
         }
         o.probe = std::make_shared<const ProbeSignal>(std::move(probe));
         o.probe_text = std::string(v);
         return true;
     }},
    {"--battery", "N", EVERY_HOST,
     "battery indicator state at start: 0 empty .. 3 full, 4 USB (default 4)",
     [](HostOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!number("--battery", v, 0, BATTERY_STATE_MAX, n, e)) return false;
         o.power_on.battery = static_cast<std::uint16_t>(n);
         o.battery_given = true;
         return true;
     }},
    {"--version", "", NATIVE, "print the program's name and version and exit",
     [](HostOptions& o, std::string_view, std::string&) {
         o.version = true;
         return true;
     }},
    {"--help", "", NATIVE, "print this text and exit (also -h)",
     [](HostOptions& o, std::string_view, std::string&) {
         o.help = true;
         return true;
     }},
}};

// The cast is required: isspace is undefined for a negative char other than EOF, and bytes above
// 0x7F can be negative.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// An option that exists but belongs to another front end is not found, so callers report it as
// unknown. The pointer goes into the constant table and stays valid.
const OptionRow* find_option(std::string_view name, FrontEnd front) {
    if (name == "-h") name = "--help";
    for (const OptionRow& row : OPTIONS) {
        if (row.name == name && (row.fronts & front) != 0) return &row;
    }
    return nullptr;
}

std::string help_of(const OptionRow& row) {
    return row.made_help != nullptr ? row.made_help() : std::string(row.help);
}

// Appends text, each new line indented by indent columns.
void append_indented(std::string& out, std::string_view text, std::size_t indent) {
    // The first line gets no indent, because the caller has already written the head that fills
    // those columns.
    for (const char c : text) {
        out.push_back(c);
        if (c == '\n') out.append(indent, ' ');
    }
}

// CLOCK=S or CLOCK=S@R, any case.
// token without prefix (any case), or false.
bool drop_prefix(std::string_view& token, std::string_view prefix) {
    // A token that is the bare prefix is refused too, so whatever is left after it has at least
    // one character.
    if (token.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The token alone is raised to capitals, so prefix has to be given in capitals.
        if (std::toupper(static_cast<unsigned char>(token[i])) != prefix[i]) return false;
    }
    token.remove_prefix(prefix.size());
    return true;
}

// For "clock=100@3" the prefix goes first, leaving "100@3"; the @ is at 3, so seconds is 100 and
// read is 3. Without an @ the position is npos, the first substr takes the whole rest and read
// stays 0.
bool clock_token(std::string_view token, ScriptStep& step) {
    if (!drop_prefix(token, "CLOCK=")) return false;
    const std::size_t at = token.find('@');
    std::uint64_t seconds = 0;
    std::uint64_t read = 0;
    if (!parse_decimal(token.substr(0, at), 0, MAX_CLOCK_SECONDS, seconds)) return false;
    if (at != token.npos && !parse_decimal(token.substr(at + 1), 0, MAX_PASSES, read)) {
        return false;
    }
    // Written once both numbers have passed, so a refused token leaves step untouched. The step
    // has no key and no passes of its own.
    step = {KEY_NONE, 0, static_cast<std::int64_t>(seconds), static_cast<std::uint32_t>(read)};
    return true;
}

// PROBE=NS, any case: the next capture starts NS nanoseconds into the probe's time.
bool probe_start_token(std::string_view token, ScriptStep& step) {
    std::uint64_t ns = 0;
    if (!drop_prefix(token, "PROBE=") || !parse_decimal(token, 0, MAX_PROBE_NS, ns)) {
        return false;
    }
    // Starts from a default step, so the probe time is the one thing this step sets.
    step = {};
    step.probe_start = static_cast<std::int64_t>(ns);
    return true;
}

}  // namespace

// Splits the text at white space and tries each token as a key, a pass count, a clock setting and
// a probe start, in that order. "20 CLOCK=5" gives two steps: 20 passes without a key, then the
// clock setting. Blank text is a valid script with no steps.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    // Collected aside and moved into steps at the end, so an unknown token leaves the caller's
    // script as it was.
    std::vector<ScriptStep> parsed;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_space(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        // Keys come first: a token that names a key is not looked at as a number.
        if (const KeyCode key = key_token(token); key != KEY_NONE) {
            // A key step carries one pass, the one in which the key is pushed.
            parsed.push_back({key, 1});
            continue;
        }
        std::uint64_t n = 0;
        if (parse_decimal(token, 0, MAX_PASSES, n)) {
            parsed.push_back({KEY_NONE, static_cast<std::uint32_t>(n)});
            continue;
        }
        // One step serves both attempts; clock_token does not write to it when it refuses the
        // token.
        if (ScriptStep clock; clock_token(token, clock) || probe_start_token(token, clock)) {
            parsed.push_back(clock);
            continue;
        }
        error = "unknown token " + quoted(token) + " in --keys (keys: " + key_token_list(' ') +
                "; passes: 0..10000000; CLOCK=S[@R]; PROBE=NS)";
        return false;
    }
    steps = std::move(parsed);
    return true;
}

bool apply_host_option(std::string_view name, std::string_view value, FrontEnd front,
                       HostOptions& options, std::string& error) {
    const OptionRow* row = find_option(name, front);
    // A flag is refused in the same words as an unknown name, so --quiet or --help cannot be set
    // through this function.
    if (row == nullptr || row->value_name.empty()) {
        error = "unknown option '" + std::string(name) + "'";
        return false;
    }
    return row->apply(options, value, error);
}

// Arguments are applied from left to right as they are read, so a repeated option normally ends
// with its last value. On an error the options before it have already been stored, so the caller
// should not go on with options after false.
bool parse_host_args(int argc, char** argv, FrontEnd front, HostOptions& options,
                     std::string& error) {
    // Set before the first row runs, so that a row passing options on, as --keys @FILE does,
    // passes the right front end with it.
    options.front = front;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> inline_value;  // --name=value
        // Split at the first = and only for a double dash: --signal=a=b has the value a=b. An
        // empty value, as in --gif=, is still a value and does not make the parser take the next
        // argument.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        const OptionRow* row = find_option(name, front);
        if (row == nullptr) {
            error = arg.starts_with("-") ? "unknown option " + quoted(arg)
                                         : "unexpected argument " + quoted(arg);
            error += front == FRONT_HEADLESS ? " (see --headless --help)" : " (see --help)";
            return false;
        }
        std::string_view value;
        if (row->value_name.empty()) {
            // A flag written with a value, such as --quiet=1, is an error and not silently
            // accepted.
            if (inline_value) {
                error = std::string(name) + " takes no value";
                return false;
            }
        } else if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < argc) {
            // The next argument is taken as it stands even when it begins with a dash, which lets
            // - name standard output. The increment keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        } else {
            error = std::string(name) + " needs a value " + std::string(row->value_name);
            return false;
        }
        if (!row->apply(options, value, error)) return false;
    }
    return true;
}

// Lays out the help for one front end: a synopsis wrapped by hand, a paragraph on the mode, the
// options, then the window's keys when some are given and the exit status for the headless runner.
// Both passes over the table use the same front-end test, so the synopsis and the list agree,
// apart from --headless.
std::string host_usage(FrontEnd front, std::span<const KeyHelp> keys) {
    const bool web = front == FRONT_WEB;
    // Appended piece by piece: g++ 12 warns falsely on "literal" + std::string here.
    std::string text = web ? "Address: index.html" : "Usage: hr7413-sim";
    if (front == FRONT_HEADLESS) text.append(" --headless");
    // The synopsis wraps before column 80, continued under the first option.
    const std::size_t indent = text.size();
    // Offset in text at which the current line begins; the distance from it to the end is the
    // current column.
    std::size_t line_start = 0;
    bool first = true;
    for (const OptionRow& row : OPTIONS) {
        // --headless is left out of the bracketed options: it is already part of the command in
        // the headless usage, and the window's usage gives it a line of its own.
        if ((row.fronts & front) == 0 || row.name == "--headless") continue;
        std::string item;
        if (web) {
            // ?signal=SPEC&battery=N: the option's name without its dashes.
            item.append(first ? "?" : "&");
            // The = is added without a test because the rows for the page (--pass-ms, --signal,
            // --probe, --battery) all take a value. A flag given the FRONT_WEB bit would need a
            // case here.
            item.append(row.name.substr(2)).append("=").append(row.value_name);
        } else {
            item.append(" [").append(row.name);
            if (!row.value_name.empty()) item.append(" ").append(row.value_name);
            item.append("]");
        }
        // " [--gif FILE]" is 13 characters: at column 66 it ends at 79 and stays, at column 67 it
        // moves to the next line. An item is never split.
        if (text.size() - line_start + item.size() > 79) {
            text.append("\n");
            // Taken before the indent is added, so the indent counts towards the width of the new
            // line.
            line_start = text.size();
            text.append(indent, ' ');
        }
        text.append(item);
        first = false;
    }
    if (front == FRONT_HEADLESS) {
        text.append(
            "\n\nRuns the firmware without a window on a virtual clock (sleeps take no time): "
            "the start-up\nsequence, the key script, the further passes, then writes the files "
            "asked for.\n\n");
    } else if (web) {
        text.append(
            "\n\nThe page takes these options from its address, each named without its dashes;"
            "\nit refuses any other.\n\n");
    } else {
        text.append(
            "\n       hr7413-sim --headless [OPTIONS]   (see hr7413-sim --headless --help)\n"
            "       hr7413-sim check DIR...           (see hr7413-sim check --help)\n\n"
            "Opens the simulator window: the LCD on the left, the six buttons on the right.\n\n");
    }
    text.append("Options:\n");
    for (const OptionRow& row : OPTIONS) {
        if ((row.fronts & front) == 0) continue;
        std::string head = "  ";
        head.append(row.name);
        if (!row.value_name.empty()) head.append(" ").append(row.value_name);
        // The help starts in column 22, or two blanks after a longer head: "  --gif FILE" has 12
        // characters and is padded to 22, while a head of 24 would be padded to 26.
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        text.append(head);
        // The indent is the padded width of this head, so further lines of the help stand under
        // its first.
        append_indented(text, help_of(row), head.size());
        text.append("\n");
    }
    if (!keys.empty()) {
        text.append("\nKeys (while the window has the focus):\n");
        for (const KeyHelp& k : keys) {
            std::string head = "  ";
            head.append(k.key);
            // A long list of keys takes a line of its own; the button and text go below it.
            if (head.size() + 2 > 17) {
                // The limit leaves 13 characters for the key after the two leading blanks.
                // Clearing head makes the padding below fill the whole column on the new line.
                text.append(head).append("\n");
                head.clear();
            }
            head.resize(17, ' ');
            if (!k.button.empty()) {
                head.append(k.button);
                head.resize(head.size() + std::max<std::size_t>(1, 5 - k.button.size()), ' ');
            }
            text.append(head);
            append_indented(text, k.does, head.size());
            text.append("\n");
        }
    }
    if (front == FRONT_HEADLESS) {
        text.append(
            "\nExit status 0; 2 for a bad command line (a bad --signal or --probe, or an "
            "unreadable\nsignal or probe file, included), a file that cannot be written or a "
            "failing standard\noutput (no old file is replaced, no partial file is left "
            "behind); 128 + N when signal N\nstopped the run.\n");
    }
    return text;
}

namespace {

// Text for roff: a leading dot or quote would start a request, a backslash an escape, and a
// hyphen in an option name must stay a hyphen-minus.
std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        // \& prints nothing but takes the first place in the line, so the dot or quote after it is
        // plain text. The start of text counts as a line start, because callers may place it
        // there.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out.push_back(c);
        }
        line_start = c == '\n';
    }
    return out;
}

// The options of the page's two modes, the window and the headless runner: those both carry
// out (both bits set), or those of one of them (want the one bit set of the two).
void manual_options(std::string& page, std::uint8_t modes, std::uint8_t want) {
    for (const OptionRow& row : OPTIONS) {
        // Masking with modes first drops the bits of front ends the page does not cover. With an
        // SDL window, --scale has the SDL and Win32 bits; the mask leaves SDL, which equals want
        // for the window's section.
        if ((row.fronts & modes) != want) continue;
        page.append(".TP\n\\fB").append(roff(row.name)).append("\\fR");
        if (!row.value_name.empty()) page.append(" \\fI").append(row.value_name).append("\\fR");
        page.append("\n");
        // The help's own line breaks are for the terminal: the page reflows the prose and
        // keeps the lines of a table (those indented in the help) as they are.
        const std::string help_text = help_of(row);
        const std::string_view help = help_text;
        bool in_table = false;
        std::size_t start = 0;
        // With <= the last line is handled even when it is empty. There find returns npos, min
        // turns it into the size, and start moves one past the end, which stops the loop.
        while (start <= help.size()) {
            const std::size_t end = std::min(help.find('\n', start), help.size());
            const std::string_view line = help.substr(start, end - start);
            const bool table_line = line.starts_with("  ");
            // A request is written only where prose and table meet: .nf stops the filling of lines
            // and .fi starts it again.
            if (table_line != in_table) page.append(table_line ? ".nf\n" : ".fi\n");
            in_table = table_line;
            page.append(roff(line)).append("\n");
            start = end + 1;
        }
        // A help that ends inside a table would otherwise leave filling off for the options after
        // it.
        if (in_table) page.append(".fi\n");
    }
}

}  // namespace

// Writes the page in roff for the window front end named by window together with the headless
// runner. The fixed parts are already escaped in their literals, while option names, help and key
// texts go through roff() as they are added.
std::string host_manual_page(FrontEnd window, std::span<const KeyHelp> window_keys) {
    const std::uint8_t modes = FRONT_HEADLESS | window;
    std::string page = ".TH HR7413-SIM 1 \"\" \"hr7413-sim ";
    page.append(PROGRAM_VERSION).append("\" \"User Commands\"\n");
    page.append(
        ".SH NAME\n"
        "hr7413\\-sim \\- simulator of the HR7413 pocket digital oscilloscope\n"
        ".SH SYNOPSIS\n");
    // Two synopses, the window's first. An option of both modes appears in each.
    for (const FrontEnd front : {window, FRONT_HEADLESS}) {
        page.append(".B hr7413\\-sim\n");
        if (front == FRONT_HEADLESS) page.append(".B \\-\\-headless\n");
        for (const OptionRow& row : OPTIONS) {
            if ((row.fronts & front) == 0 || row.name == "--headless") continue;
            page.append("[\\fB").append(roff(row.name)).append("\\fR");
            if (!row.value_name.empty()) {
                page.append(" \\fI").append(row.value_name).append("\\fR");
            }
            page.append("]\n");
        }
        page.append(".br\n");
    }
    page.append(
        ".SH DESCRIPTION\n"
        "Runs the HR7413 firmware on the desktop. Without \\fB\\-\\-headless\\fR it opens a "
        "window with the LCD on the left and the six buttons on the right. With "
        "\\fB\\-\\-headless\\fR it runs without a display on a virtual clock: the start-up "
        "sequence, the key script and the further passes, then writes the files asked for.\n"
        ".SH OPTIONS FOR BOTH MODES\n");
    // The three calls divide the rows by their bits within modes: both set, the window's alone,
    // the headless runner's alone. A row therefore lands in one section at most, and --headless,
    // which has both bits, is listed in the first.
    manual_options(page, modes, modes);
    page.append(".SH OPTIONS OF THE WINDOW\n");
    manual_options(page, modes, window);
    page.append(".SH OPTIONS OF THE HEADLESS RUNNER\n");
    manual_options(page, modes, FRONT_HEADLESS);
    page.append(".SH KEYS\nWhile the window has the focus:\n");
    for (const KeyHelp& k : window_keys) {
        page.append(".TP\n\\fB").append(roff(k.key)).append("\\fR");
        if (!k.button.empty()) page.append(" (button ").append(roff(k.button)).append(")");
        std::string does(k.does);
        // The line breaks fit the terminal's key list; here the text becomes a single line for
        // roff to fill.
        std::replace(does.begin(), does.end(), '\n', ' ');
        page.append("\n").append(roff(does)).append("\n");
    }
    page.append(
        ".SH EXIT STATUS\n"
        "0 on success and on every way of closing the window; 1 when the window cannot be "
        "opened or its display goes away; 2 for a bad command line, a file that cannot be "
        "written or a standard output that fails; 128 plus the signal number when a signal "
        "stopped the headless runner.\n");
    return page;
}

std::string version_text() {
    std::string text = "hr7413-sim ";
    text.append(PROGRAM_VERSION).append(" (HR7413 oscilloscope firmware Ver 1.0)\n");
    return text;
}
