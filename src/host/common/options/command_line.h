// The options of every host: one table of options, each row saying which hosts carry it out
// and how its value is parsed, and each host's --help text and the manual page generated from
// that table. A host refuses every option its bit is not on. A new option is one row of the
// table and one field of HostOptions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core.h"
#include "app/key_queue.h"
#include "host/common/options/key_map.h"
#include "host/common/seam/probe.h"

// The largest pass count a script number or --passes may give.
inline constexpr std::uint64_t MAX_PASSES = 10'000'000;
// The largest --clock value: far enough in the future, small enough never to overflow.
inline constexpr std::uint64_t MAX_CLOCK_SECONDS = 1'000'000'000'000;
// The largest PROBE= capture start: some thirty years of the probe's time.
inline constexpr std::uint64_t MAX_PROBE_NS = 1'000'000'000'000'000'000;
inline constexpr int MAX_SCALE = 6;
inline constexpr std::uint32_t MAX_PASS_MS = 10'000;
inline constexpr std::uint32_t DEFAULT_PASS_MS = 40;
inline constexpr std::uint32_t MAX_GIF_EVERY = 10'000;

// The project's version, from project() in CMakeLists.txt.
inline constexpr const char* PROGRAM_VERSION = HR7413_VERSION;

// The hosts that read options: the command lines of the headless runner, the SDL window and
// the Windows window, and the web page's address (?signal=SPEC&battery=N, the names without
// their dashes). An option row has the bits of the hosts that carry it out.
enum FrontEnd : std::uint8_t {
    FRONT_HEADLESS = 1,
    FRONT_SDL = 2,
    FRONT_WIN32 = 4,
    FRONT_WEB = 8,
};

// One step of a key script: push key and run one pass, or (key KEY_NONE) run passes passes,
// or (clock 0 or more) from the clock_read-th calendar read on (counted from this step) hold
// the calendar at clock seconds: what a recorded session needs to read the calendar as the
// window did, or (probe_start 0 or more) the next capture starts probe_start ns into the
// probe's time, as one did in the window.
struct ScriptStep {
    KeyCode key = KEY_NONE;
    std::uint32_t passes = 0;
    std::int64_t clock = -1;
    std::uint32_t clock_read = 0;
    std::uint32_t new_signal = 0;  // n > 0: the signal becomes HostOptions::signals[n - 1]
    std::uint32_t new_probe = 0;   // n > 0: the probe becomes HostOptions::probes[n - 1]
    std::int64_t probe_start = -1;

    bool operator==(const ScriptStep&) const = default;
};

struct HostOptions {
    FrontEnd front = FRONT_HEADLESS;           // the host parse_host_args read the line for
    PowerOnOptions power_on;                   // --signal, --battery
    std::shared_ptr<const ProbeSignal> probe;  // --probe; null: none
    std::string signal_text;                   // --signal as given; empty: the built-in triangle
    std::string probe_text;                    // --probe as given; empty: none
    std::vector<SignalSource> signals;         // signals a key script file changes to mid-script
    std::vector<std::shared_ptr<const ProbeSignal>> probes;  // and probes
    bool help = false;
    bool version = false;
    // The headless runner.
    std::vector<ScriptStep> script;
    std::uint32_t passes = 0;
    std::optional<std::int64_t> clock;  // calendar seconds at start; none: the real time
    std::string lcd_dump;               // empty: not written
    std::string screenshot;             // empty: not written
    std::string state_json;             // empty: not written
    std::string gif;                    // empty: not written
    std::string save_state;             // empty: not written
    std::string load_state;             // empty: power-on
    bool embed_state = false;           // the screenshot's state chunk holds the state file
    bool embed_recording = false;       // a saved state holds the probe recording's values
    bool battery_given = false;         // --battery, which a loaded state overrides
    std::uint32_t gif_every = 1;        // a GIF frame after every Nth pass
    bool quiet = false;                 // no start and end lines
    // The window.
    int scale = 1;                            // 1..6, whole LCD pixels
    bool scale_given = false;                 // false: the window fits itself to the screen
    std::uint32_t pass_ms = DEFAULT_PASS_MS;  // minimum main-loop pass period, 0 unpaced
    bool pass_ms_given = false;               // false: the settings' pace may apply
    bool no_config = false;                   // the window's settings neither read nor written
    bool log_keys = false;                    // every pushed key on standard error
    std::string record;                       // session recording written at the end
};

// Parses the whole command line (program name first) for one host. An option given
// twice takes its last value. On failure error holds one line, without the program prefix
// or a newline.
bool parse_host_args(int argc, char** argv, FrontEnd front, HostOptions& options,
                     std::string& error);

// Splits a key script at white space and checks every token before anything runs.
bool parse_key_script(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// One option as if given to front (name with its dashes); an option front does not carry
// out is unknown to it.
bool apply_host_option(std::string_view name, std::string_view value, FrontEnd front,
                       HostOptions& options, std::string& error);

// One line of a host's key list: the key on the keyboard, the device button it stands for
// (empty for the host's own keys) and what it does.
struct KeyHelp {
    std::string key;  // one key, or several that do the same, comma-separated
    std::string_view button;
    std::string_view does;
};

// The text --help prints for a host (for the web page, its list of address options); keys
// (a window's key list) is listed after the options.
std::string host_usage(FrontEnd front, std::span<const KeyHelp> keys = {});

// The manual page hr7413-sim(1) in roff of the headless runner and one window host, made from
// the same table as their --help texts; window_keys is that window's key list.
std::string host_manual_page(FrontEnd window, std::span<const KeyHelp> window_keys);

// The text --version prints.
std::string version_text();
