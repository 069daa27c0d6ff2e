// The headless runner's command line: a table of options, each with its own parser, and
// the usage text made from that table. A new option is one row of the table and one field
// of HeadlessOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/signal.h"
#include "app/key_queue.h"

// The largest pass count a script number or --passes may give.
inline constexpr std::uint64_t MAX_PASSES = 10'000'000;
// The largest --clock value: far enough in the future, small enough never to overflow.
inline constexpr std::uint64_t MAX_CLOCK_SECONDS = 1'000'000'000'000;
// The battery indicator's states: 0 empty .. 3 full, 4 powered over USB.
inline constexpr std::uint64_t MAX_BATTERY = 4;

// One step of a key script: push key and run one pass, or (key KEY_NONE) run passes passes.
struct ScriptStep {
    KeyCode key = KEY_NONE;
    std::uint32_t passes = 0;

    bool operator==(const ScriptStep&) const = default;
};

struct HeadlessOptions {
    std::vector<ScriptStep> script;
    std::uint32_t passes = 0;
    std::optional<std::int64_t> clock;  // calendar seconds at start; none: the real time
    std::string lcd_dump;               // empty: not written
    std::string screenshot;             // empty: not written
    std::string state_json;             // empty: not written
    SignalSource signal;                // what fill_test_signal puts into the sample memory
    std::uint16_t battery = 4;          // settings.battery at start, 0..4
    bool help = false;
};

// Parses the whole command line (program name first). An option given twice takes its last
// value. On failure error holds one line, without the program prefix or a newline.
bool parse_headless_args(int argc, char** argv, HeadlessOptions& options, std::string& error);

// Splits a key script at white space and checks every token before anything runs.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// A plain decimal count (ASCII digits only, no sign) no larger than max.
bool parse_count(std::string_view text, std::uint64_t max, std::uint64_t& value);

// The key of a key token (case-insensitive), or KEY_NONE for any other token.
KeyCode key_token(std::string_view token);

// The text --help prints.
std::string headless_usage();
