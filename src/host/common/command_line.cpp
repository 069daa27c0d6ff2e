/*
 * Turns the argument list of the windowless runner into a HeadlessOptions and builds the matching
 * help text. Both work from one table of options, so a row added there is parsed and listed
 * without further code. The argument loop splits off a name, finds its row, settles where the
 * value comes from and hands it to the row's function, which stores it or sets the error text.
 * Numbers and key scripts go through parsers that leave their output alone on failure. The first
 * failure ends the parse, and whatever earlier arguments stored stays in the options.
 */
#include "host/common/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "host/common/signal_option.h"

namespace {

struct KeyName {
    std::string_view name;  // upper case
    KeyCode key;
};

// Names must be in capitals, because key_token raises only the token's letters before comparing.
// None may consist of digits alone: keys are tried before pass counts, so such a name would hide
// that number.
constexpr std::array<KeyName, 10> KEY_NAMES{{
    {"P", KEY_P},
    {"M", KEY_M},
    {"PLUS", KEY_PLUS},
    {"+", KEY_PLUS},
    {"MINUS", KEY_MINUS},
    {"-", KEY_MINUS},
    {"LEFT", KEY_LEFT},
    {"<<", KEY_LEFT},
    {"RIGHT", KEY_RIGHT},
    {">>", KEY_RIGHT},
}};

using ApplyFn = bool (*)(HeadlessOptions&, std::string_view value, std::string& error);

// An empty value_name also steers the parser: such an option refuses "=value", leaves the next
// argument alone, and its apply function receives an empty value.
struct OptionRow {
    std::string_view name;
    std::string_view value_name;  // empty for an option that takes no value
    std::string_view help;        // empty: the signal text shared with the desktop's help
    ApplyFn apply;
};

// Shared by the three output options, hence the name for the message. An empty value, as in
// "--lcd-dump=", is refused here; the file itself is not opened.
bool apply_file(std::string& field, std::string_view name, std::string_view value,
                std::string& error) {
    if (value.empty()) {
        error = std::string(name) + " needs a file name";
        return false;
    }
    field = std::string(value);
    return true;
}

// Row order is the order of the help text. The functions capture nothing, which lets them convert
// to plain pointers in a constant table.
constexpr std::array<OptionRow, 10> OPTIONS{{
    {"--headless", "", "run without a window (this runner)",
     [](HeadlessOptions&, std::string_view, std::string&) { return true; }},
    {"--keys", "SCRIPT",
     "key script run after start-up, tokens separated by white space:\n"
     "P M PLUS|+ MINUS|- LEFT|<< RIGHT|>> (any case) push that key and run\n"
     "one pass; a number 0..10000000 runs that many passes",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         // Replaces the whole script, so of two --keys options the later one counts.
         return parse_key_script(v, o.script, e);
     }},
    {"--passes", "N", "further passes after the script (default 0; at most 10000000)",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!parse_count(v, MAX_PASSES, n)) {
             // The range is spelled out by hand here and in the help text, so both must change
             // along with MAX_PASSES.
             e = "bad number '" + std::string(v) + "' for --passes (0..10000000)";
             return false;
         }
         o.passes = static_cast<std::uint32_t>(n);
         return true;
     }},
    {"--clock", "SECONDS",
     "calendar time at start-up in whole seconds (default: the real time);\n"
     "it then advances with the virtual clock",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!parse_count(v, MAX_CLOCK_SECONDS, n)) {
             e = "bad number '" + std::string(v) + "' for --clock (0..1000000000000)";
             return false;
         }
         o.clock = static_cast<std::int64_t>(n);
         return true;
     }},
    {"--lcd-dump", "FILE",
     "after the last pass, the LCD memory: 76800 little-endian 16-bit\n"
     "values, element y * 320 + x, bottom row first",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         return apply_file(o.lcd_dump, "--lcd-dump", v, e);
     }},
    {"--screenshot", "FILE",
     "after the last pass, the screen as a 320 x 240 RGB PNG; its text\n"
     "chunk \"hr7413:state\" holds the --state-json document",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         return apply_file(o.screenshot, "--screenshot", v, e);
     }},
    {"--state-json", "FILE",
     "after the last pass, the settings, requests, acquisition state,\n"
     "readout texts and trace rows as JSON (schema in README.md)",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         return apply_file(o.state_json, "--state-json", v, e);
     }},
    {"--signal",
     "SPEC",
     {},
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         // The sense is reversed here: a returned message means failure, an empty result success.
         if (const auto message = parse_signal_option(v, o.signal)) {
             e = *message;
             return false;
         }
         return true;
     }},
    {"--battery", "N", "battery indicator state at start: 0 empty .. 3 full, 4 USB (default 4)",
     [](HeadlessOptions& o, std::string_view v, std::string& e) {
         std::uint64_t n = 0;
         if (!parse_count(v, MAX_BATTERY, n)) {
             e = "bad number '" + std::string(v) + "' for --battery (0..4)";
             return false;
         }
         o.battery = static_cast<std::uint16_t>(n);
         return true;
     }},
    {"--help", "", "print this text and exit",
     [](HeadlessOptions& o, std::string_view, std::string&) {
         // Only sets a flag. Parsing goes on, so a bad argument after --help still fails.
         o.help = true;
         return true;
     }},
}};

bool is_space(char c) {
    // isspace is undefined for negative values, which a plain char can hold, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// Accepts decimal digits only: no sign, blank or prefix, though leading zeros pass ("007" gives
// 7). max itself is allowed, and value is written only on success.
bool parse_count(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    if (text.empty()) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after every digit: with max 4, "40" passes at 4 and fails at 40.
        if (n > max) return false;  // also keeps n far from overflow
    }
    value = n;
    return true;
}

// Matches the whole token in any case, so "plus" is a key and "pl" is not. KEY_NONE means "not a
// key", which the script parser takes as a cue to try a number.
KeyCode key_token(std::string_view token) {
    for (const KeyName& k : KEY_NAMES) {
        if (k.name.size() != token.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < token.size() && same; ++i) {
            same = std::toupper(static_cast<unsigned char>(token[i])) == k.name[i];
        }
        if (same) return k.key;
    }
    return KEY_NONE;
}

// Steps are collected apart and moved over at the end, so a bad token leaves the caller's script
// as it was. "p 3 >>" becomes KEY_P with 1 pass, KEY_NONE with 3, KEY_RIGHT with 1. A blank text
// is valid and gives no steps.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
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
        if (const KeyCode key = key_token(token); key != KEY_NONE) {
            parsed.push_back({key, 1});
            continue;
        }
        std::uint64_t n = 0;
        // "-" and "+" were taken as keys above, but "-5" is neither key nor count and ends up here
        // as an error.
        if (!parse_count(token, MAX_PASSES, n)) {
            error = "unknown token '" + std::string(token) +
                    "' in --keys (keys: P M PLUS + MINUS - LEFT << RIGHT >>; passes: "
                    "0..10000000)";
            return false;
        }
        parsed.push_back({KEY_NONE, static_cast<std::uint32_t>(n)});
    }
    steps = std::move(parsed);
    return true;
}

bool parse_headless_args(int argc, char** argv, HeadlessOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        // Kept apart from an empty string: "--keys=" supplies an empty value, while "--keys" alone
        // takes the next argument.
        std::optional<std::string_view> inline_value;  // --name=value
        // Splits at the first "=" only, so a value may contain more of them.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& s : OPTIONS) {
            if (s.name == name) row = &s;
        }
        if (row == nullptr) {
            error = arg.starts_with("-") ? "unknown option '" + std::string(arg) + "'"
                                         : "unexpected argument '" + std::string(arg) + "'";
            error += " (see --headless --help)";
            return false;
        }
        std::string_view value;
        if (row->value_name.empty()) {
            if (inline_value) {
                error = std::string(name) + " takes no value";
                return false;
            }
        } else if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets "--keys -" work; the
            // increment keeps the loop from reading it again as an option.
            value = argv[++i];
        } else {
            error = std::string(name) + " needs a value " + std::string(row->value_name);
            return false;
        }
        if (!row->apply(options, value, error)) return false;
    }
    return true;
}

std::string headless_usage() {
    // Appended piece by piece: g++ 12 warns falsely on "literal" + std::string here.
    std::string text = "Usage: hr7413-sim --headless";
    for (const OptionRow& s : OPTIONS) {
        // Already part of the opening line; the detailed list below still shows it.
        if (s.name == "--headless") continue;
        text.append(" [").append(s.name);
        if (!s.value_name.empty()) text.append(" ").append(s.value_name);
        text.append("]");
    }
    text.append(
        "\n\nRuns the firmware without a window on a virtual clock (sleeps take no time): the "
        "start-up\nsequence, the key script, the further passes, then writes the files asked "
        "for.\n\n");
    for (const OptionRow& s : OPTIONS) {
        std::string head;
        head.append("  ").append(s.name);
        if (!s.value_name.empty()) head.append(" ").append(s.value_name);
        // Pads to column 22, or to two blanks past a longer head: "  --screenshot FILE" is 19
        // characters and grows to 22.
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        text.append(head);
        for (const char c : s.help.empty() ? signal_option_help() : s.help) {
            text.push_back(c);
            // Indents continuation lines by the padded width, so they line up under the first.
            if (c == '\n') text.append(head.size(), ' ');
        }
        text.append("\n");
    }
    text.append(
        "\nExit status 0; 2 for a bad command line (a bad --signal or an unreadable signal "
        "file\nincluded) or a file that cannot be written (no partial file is left behind).\n");
    return text;
}
