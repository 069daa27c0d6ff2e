/*
 * Checks how a command line becomes a HostOptions and how a key script becomes ScriptStep values,
 * calling the parsing functions directly instead of running the simulator. Small helpers turn a
 * list of strings into argc and argv for parse_host_args under a chosen FrontEnd, and the tests
 * compare the filled options or the error text. The later tests read the usage text and the manual
 * page back as strings, and one holds the usage list against what the parser accepts for each
 * host. Options and errors are local to a test or to a single case, so the tests can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/common/options/command_line.h"
#include "host/error_line.h"

namespace {

// args after the program name, read for front.
bool parse_for(FrontEnd front, std::vector<std::string> args, HostOptions& options,
               std::string& error) {
    // Takes the place of argv[0], so the real arguments start at index 1 as they would in main.
    args.insert(args.begin(), "hr7413-sim");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, this function's own copy, so args must not grow
    // or shrink from here until the parser has returned.
    for (std::string& a : args) argv.push_back(a.data());
    return parse_host_args(static_cast<int>(argv.size()), argv.data(), front, options, error);
}

// Reads args for the headless runner, with --headless put in front. parse_for then adds the
// program name before that, so {"--passes", "3"} arrives as hr7413-sim --headless --passes 3.
bool parse(std::vector<std::string> args, HostOptions& options, std::string& error) {
    args.insert(args.begin(), "--headless");
    return parse_for(FRONT_HEADLESS, std::move(args), options, error);
}

TEST(KeyToken, NamesAndSymbolsInAnyCase) {
    const struct {
        const char* token;
        KeyCode key;
    } cases[] = {
        {"P", KEY_P},
        {"p", KEY_P},
        {"M", KEY_M},
        {"m", KEY_M},
        {"PLUS", KEY_PLUS},
        {"pLuS", KEY_PLUS},
        {"+", KEY_PLUS},
        {"MINUS", KEY_MINUS},
        {"minus", KEY_MINUS},
        {"-", KEY_MINUS},
        {"LEFT", KEY_LEFT},
        {"Left", KEY_LEFT},
        {"<<", KEY_LEFT},
        {"RIGHT", KEY_RIGHT},
        {"right", KEY_RIGHT},
        {">>", KEY_RIGHT},
        // The window's key names.
        {"SPACE", KEY_P},
        {"space", KEY_P},
        {"UP", KEY_PLUS},
        {"Down", KEY_MINUS},
    };
    for (const auto& c : cases) EXPECT_EQ(key_token(c.token), c.key) << c.token;
}

// A token has to match a whole name or symbol: one character more (PLUSS), one fewer (PLU) or a
// doubled symbol (++) gives KEY_NONE. The digit 1 is no key either, because the script parser
// reads numbers as passes to run.
TEST(KeyToken, NearMissesAreNotKeys) {
    for (const char* token : {"", "PP", "PLUSS", "PLU", "<", ">", "<<<", ">>>", "+-", "--", "++",
                              "<>", "Q", "1", "LEFT,", "SPACES", "UPP", "SPAC"}) {
        EXPECT_EQ(key_token(token), KEY_NONE) << '"' << token << '"';
    }
}

// A key becomes {key, 1} and a number n becomes {KEY_NONE, n}. The 0 keeps a step of its own
// although it runs no pass, so seven tokens give seven steps.
TEST(KeyScript, TokensSplitAtAnyWhiteSpaceKeepTheirOrder) {
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parse_key_script("  right PLUS\t3\n\nminus  << 0\r\n>> ", steps, error)) << error;
    const std::vector<ScriptStep> expected = {
        {KEY_RIGHT, 1}, {KEY_PLUS, 1}, {KEY_NONE, 3},  {KEY_MINUS, 1},
        {KEY_LEFT, 1},  {KEY_NONE, 0}, {KEY_RIGHT, 1},
    };
    EXPECT_EQ(steps, expected);

    // steps still holds the seven steps from above, so an empty result shows that a successful
    // parse replaces the old content and does not append to it. A script of nothing but white
    // space counts as success.
    ASSERT_TRUE(parse_key_script(" \t\n", steps, error));
    EXPECT_TRUE(steps.empty());
}

TEST(KeyScript, NumbersFromZeroToTenMillion) {
    std::vector<ScriptStep> steps;
    std::string error;
    // The limit applies to the value and not to the number of digits: the last token is longer
    // than 10000000 but its leading zeros leave 42.
    ASSERT_TRUE(parse_key_script("0 10000000 0000000000042", steps, error)) << error;
    const std::vector<ScriptStep> expected = {
        {KEY_NONE, 0}, {KEY_NONE, 10'000'000}, {KEY_NONE, 42}};
    EXPECT_EQ(steps, expected);
}

// 10000001 is one past the limit. 18446744073709551617 is 2^64 + 1, which would wrap round to a
// harmless-looking 1 in 64-bit arithmetic, so the range has to be checked before the value can
// overflow. P,M fails as one token because a comma does not separate.
TEST(KeyScript, AnyOtherTokenIsNamedAndNothingIsKept) {
    for (const char* bad : {"10000001", "18446744073709551617", "-1", "+1", "1.5", "0x10", "1e3",
                            "PLUSS", "<", "P,M", "ESC", "\xc3\xa9"}) {
        // One step is put in beforehand to show that a failure leaves the caller's vector alone. P
        // and 3 come before the bad token and are valid, so a parser that stored steps as it went
        // would leave {KEY_P, 1}, {KEY_NONE, 3} here.
        std::vector<ScriptStep> steps = {{KEY_P, 1}};
        std::string error;
        const std::string script = std::string("P 3 ") + bad + " M";
        EXPECT_FALSE(parse_key_script(script, steps, error)) << bad;
        EXPECT_TRUE(says_in_one_line(error, std::string("'") + bad + "'"));
        EXPECT_EQ(steps, (std::vector<ScriptStep>{{KEY_P, 1}})) << bad;
    }
}

TEST(HeadlessArgs, DefaultsWithNoOptions) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error)) << error;
    EXPECT_TRUE(options.script.empty());
    EXPECT_EQ(options.passes, 0u);
    // No clock is a state of its own, apart from --clock 0, which sets the value 0.
    EXPECT_FALSE(options.clock.has_value());
    EXPECT_TRUE(options.lcd_dump.empty());
    EXPECT_TRUE(options.screenshot.empty());
    EXPECT_FALSE(options.help);
}

TEST(HeadlessArgs, EveryOptionSeparateOrWithEqualsAndTheLastOneWins) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--keys", "P", "--passes=7", "--clock", "1700000000", "--lcd-dump", "a.bin",
                       "--screenshot=b.png", "--keys=M 2", "--passes", "10000000", "--help"},
                      options, error))
        << error;
    // The second --keys replaces the first outright: the P given earlier is gone, not run before
    // M. In the same way --passes 10000000, the largest count accepted, overrides the 7.
    EXPECT_EQ(options.script, (std::vector<ScriptStep>{{KEY_M, 1}, {KEY_NONE, 2}}));
    EXPECT_EQ(options.passes, 10'000'000u);
    EXPECT_EQ(options.clock, 1'700'000'000);
    EXPECT_EQ(options.lcd_dump, "a.bin");
    EXPECT_EQ(options.screenshot, "b.png");
    EXPECT_TRUE(options.help);
}

TEST(HeadlessArgs, ValuesAreTakenWhateverTheyLookLike) {
    // "-" is the MINUS key, not an option; a file name may start with a dash.
    HostOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--keys", "-", "--lcd-dump", "--x", "--clock", "0"}, options, error))
        << error;
    EXPECT_EQ(options.script, (std::vector<ScriptStep>{{KEY_MINUS, 1}}));
    EXPECT_EQ(options.lcd_dump, "--x");
    // An empty optional never equals 0, so this line also proves that the clock was set.
    EXPECT_EQ(options.clock, 0);
}

// Numbers are plain digits only: a sign, a leading blank or an exponent is refused, where strtoul
// would skip the blank and take the sign. An option at the end of the line with no value is
// reported differently from one given an empty value: --passes alone needs a value, while --passes
// "" is a bad number.
TEST(HeadlessArgs, BadCommandLinesSayWhatIsWrongInOneLine) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-p"}, "unknown option '-p'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--keys"}, "--keys needs a value"},
        {{"--passes"}, "--passes needs a value"},
        {{"--passes", ""}, "bad number '' for --passes"},
        {{"--passes", "x"}, "bad number 'x' for --passes"},
        {{"--passes", "-1"}, "bad number '-1' for --passes"},
        {{"--passes", "+3"}, "bad number '+3' for --passes"},
        {{"--passes", "10000001"}, "bad number '10000001' for --passes"},
        {{"--passes", " 5"}, "bad number ' 5' for --passes"},
        {{"--clock", "-5"}, "bad number '-5' for --clock"},
        {{"--clock", "1e9"}, "bad number '1e9' for --clock"},
        {{"--clock", "1000000000001"}, "bad number '1000000000001' for --clock"},
        {{"--keys", "P Q"}, "unknown token 'Q'"},
        {{"--lcd-dump", ""}, "--lcd-dump needs a file name"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--headless=1"}, "--headless takes no value"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that a message left by one case cannot satisfy the next.
        HostOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error)) << c.args[0];
        EXPECT_TRUE(says_in_one_line(error, c.says)) << c.args[0];
    }
}

// The usage text with every run of white space made one blank, so that wrapping does not count.
std::string one_line(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        // Drops a blank at the very start or straight after another one, so "a \n  b" becomes "a
        // b". Blanks at the end of the text shrink to one but are not removed.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out.push_back(blank ? ' ' : c);
    }
    return out;
}

TEST(HeadlessArgs, UsageLineShowsTheInterface) {
    const std::string usage = host_usage(FRONT_HEADLESS);
    // rfind with position 0 can match only at the start, so a result of 0 means the usage begins
    // with this text.
    EXPECT_EQ(one_line(usage).rfind("Usage: hr7413-sim --headless [--keys SCRIPT] [--passes N] "
                                    "[--clock SECONDS] [--lcd-dump FILE] [--screenshot FILE]",
                                    0),
              0u)
        << usage;
    // The synopsis, up to the first empty line, wraps before column 80.
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    std::size_t line_start = 0;
    while (line_start < synopsis.size()) {
        // The last line has no newline after it, so find gives npos and min cuts that back to the
        // end of the synopsis. line_start then becomes size + 1, which ends the loop.
        const std::size_t end = std::min(synopsis.find('\n', line_start), synopsis.size());
        EXPECT_LE(end - line_start, 79u) << synopsis.substr(line_start, end - line_start);
        line_start = end + 1;
    }
}

TEST(HostArgs, BothFrontEndsShareOptionsAndWording) {
    const struct {
        std::vector<std::string> args;
        const char* says;  // nullptr: accepted
    } cases[] = {
        {{"--battery", "5"}, "bad number '5' for --battery (0..4)"},
        {{"--battery="}, "bad number '' for --battery (0..4)"},
        {{"--signal", "wobble"}, "unknown signal kind 'wobble'"},
        {{"--battery", "0", "--signal", "dc:level=5"}, nullptr},
        {{"-h"}, nullptr},
        {{"--version"}, nullptr},
        {{"--version=1"}, "--version takes no value"},
    };
    for (const FrontEnd front : {FRONT_HEADLESS, FRONT_SDL, FRONT_WIN32}) {
        for (const auto& c : cases) {
            HostOptions options;
            std::string error;
            // Goes through parse_for, which adds no --headless, so the front argument alone
            // decides whose rules apply.
            const bool ok = parse_for(front, c.args, options, error);
            if (c.says == nullptr) {
                EXPECT_TRUE(ok) << c.args[0] << ": " << error;
            } else {
                EXPECT_FALSE(ok) << c.args[0];
                EXPECT_TRUE(says_in_one_line(error, c.says)) << c.args[0] << ": " << error;
            }
        }
    }
}

TEST(HostArgs, EachFrontEndRefusesTheOtherOnesOptions) {
    const struct {
        FrontEnd front;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {FRONT_HEADLESS, {"--scale", "2"}, "unknown option '--scale' (see --headless --help)"},
        {FRONT_HEADLESS, {"--log-keys"}, "unknown option '--log-keys'"},
        {FRONT_SDL, {"--passes", "3"}, "unknown option '--passes' (see --help)"},
        {FRONT_SDL, {"--lcd-dump=x"}, "unknown option '--lcd-dump=x'"},
    };
    for (const auto& c : cases) {
        HostOptions options;
        std::string error;
        EXPECT_FALSE(parse_for(c.front, c.args, options, error));
        EXPECT_TRUE(says_in_one_line(error, c.says)) << error;
        const std::string usage = host_usage(c.front);
        // A refused option must not be advertised either. The name is cut at the equals sign, so
        // --lcd-dump=x is searched for as --lcd-dump; without one, find gives npos and substr
        // keeps the whole name.
        EXPECT_EQ(usage.find(c.args[0].substr(0, c.args[0].find('='))), std::string::npos);
    }
}

// The option names of a usage text's Options list, in its order.
std::vector<std::string> listed_options(const std::string& usage) {
    std::vector<std::string> names;
    const std::size_t list = usage.find("\nOptions:\n");
    // The list ends at the first empty line after its heading, which keeps option names in later
    // text out of the result.
    const std::size_t end = usage.find("\n\n", list + 1);
    // An entry is a line indented by exactly two blanks before its dashes. When no further entry
    // is found, at is npos, the largest size_t, so at < end fails and the loop stops.
    for (std::size_t at = usage.find("\n  --", list); at < end; at = usage.find("\n  --", at + 1)) {
        // at + 3 steps over the newline and the two blanks. For "\n  --keys SCRIPT" with at = 0
        // the name starts at 3, the next blank is at 9, and 9 - 0 - 3 = 6 characters give --keys.
        names.push_back(usage.substr(at + 3, usage.find_first_of(" \n", at + 3) - at - 3));
    }
    return names;
}

// A new option needs a row in options and a place in the carries list of every host that takes it.
// Each option is tried alone, so --embed-state and --gif-every must parse without the file options
// they would go with.
TEST(HostCapabilities, EachHostListsExactlyTheOptionsItCarriesOutAndRefusesTheRest) {
    // Every option of the table, with a value it takes (nullptr: it takes none).
    const struct {
        const char* name;
        const char* value;
    } options[] = {
        {"--headless", nullptr},
        {"--keys", "P 2"},
        {"--passes", "1"},
        {"--clock", "0"},
        {"--lcd-dump", "a.bin"},
        {"--screenshot", "a.png"},
        {"--state-json", "a.json"},
        {"--gif", "a.gif"},
        {"--save-state", "a.state"},
        {"--load-state", "a.state"},
        {"--embed-state", nullptr},
        {"--embed-recording", nullptr},
        {"--gif-every", "2"},
        {"--quiet", nullptr},
        {"--scale", "2"},
        {"--pass-ms", "0"},
        {"--record", "a.keys"},
        {"--no-config", nullptr},
        {"--log-keys", nullptr},
        {"--signal", "sine"},
        {"--probe", "sine:freq=1k"},
        {"--battery", "1"},
        {"--version", nullptr},
        {"--help", nullptr},
    };
    const struct {
        FrontEnd host;
        std::vector<std::string> carries;  // in the table's order
        const char* see;                   // what the refusal points to
    } hosts[] = {
        {FRONT_HEADLESS,
         {"--headless", "--keys", "--passes", "--clock", "--lcd-dump", "--screenshot",
          "--state-json", "--gif", "--save-state", "--load-state", "--embed-state",
          "--embed-recording", "--gif-every", "--quiet", "--signal", "--probe", "--battery",
          "--version", "--help"},
         " (see --headless --help)"},
        {FRONT_SDL,
         {"--headless", "--keys", "--scale", "--pass-ms", "--record", "--no-config", "--log-keys",
          "--signal", "--probe", "--battery", "--version", "--help"},
         " (see --help)"},
        {FRONT_WIN32,
         {"--headless", "--keys", "--scale", "--pass-ms", "--record", "--no-config", "--log-keys",
          "--signal", "--probe", "--battery", "--version", "--help"},
         " (see --help)"},
        // The page's address: options with a value only, each named without its dashes.
        {FRONT_WEB, {"--pass-ms", "--signal", "--probe", "--battery"}, ""},
    };
    for (const auto& h : hosts) {
        // Comparing vectors checks the order as well as the names, so carries has to follow the
        // order of the usage list.
        EXPECT_EQ(listed_options(host_usage(h.host)), h.carries) << "host " << int{h.host};
        for (const auto& o : options) {
            const bool carried =
                std::find(h.carries.begin(), h.carries.end(), o.name) != h.carries.end();
            HostOptions parsed;
            std::string error;
            bool ok = false;
            if (h.host == FRONT_WEB) {
                // The web page has no argv, so name and value go straight in. The name keeps its
                // dashes here, although the address leaves them out. A flag gets an empty value,
                // and the web host is expected to refuse every flag as unknown.
                ok = apply_host_option(o.name, o.value != nullptr ? o.value : "", h.host, parsed,
                                       error);
            } else {
                std::vector<std::string> args{o.name};
                if (o.value != nullptr) args.emplace_back(o.value);
                ok = parse_for(h.host, args, parsed, error);
            }
            EXPECT_EQ(ok, carried) << "host " << int{h.host} << ", " << o.name << ": " << error;
            if (!carried) {
                // The whole message has to match, so the option must be refused for being foreign
                // to this host and not for its value: --passes 1 in the SDL window gives "unknown
                // option '--passes' (see --help)".
                EXPECT_EQ(error, "unknown option '" + std::string(o.name) + "'" + h.see)
                    << "host " << int{h.host};
            }
        }
    }
    EXPECT_EQ(one_line(host_usage(FRONT_WEB))
                  .rfind("Address: index.html?pass-ms=MS&signal=SPEC&probe=SPEC&battery=N ", 0),
              0u)
        << host_usage(FRONT_WEB);
}

// The manual page's sections follow the same table for the window it is made for: an option
// of the runner only is the runner's, one neither carries out is not on the page.
TEST(HostCapabilities, TheManualPageSortsTheOptionsByWhatTheWindowCarriesOut) {
    // Finds the option's entry in the roff source, a .TP paragraph opening with the name in bold,
    // then searches backwards for the nearest .SH line and returns the heading after it. The
    // closing \fR makes the match cover the whole name. Dashes are written \- in the page, so the
    // options below are spelled that way too, including the inner dash of lcd\-dump.
    const auto section_of = [](const std::string& page, const char* option) {
        const std::size_t at = page.find(std::string(".TP\n\\fB") + option + "\\fR");
        if (at == std::string::npos) return std::string("none");
        const std::size_t head = page.rfind(".SH ", at);
        return page.substr(head + 4, page.find('\n', head) - head - 4);
    };
    const struct {
        FrontEnd window;
        const char* option;
        const char* section;
    } cases[] = {
        {FRONT_SDL, "\\-\\-keys", "OPTIONS FOR BOTH MODES"},
        {FRONT_SDL, "\\-\\-record", "OPTIONS OF THE WINDOW"},
        {FRONT_SDL, "\\-\\-passes", "OPTIONS OF THE HEADLESS RUNNER"},
        {FRONT_WIN32, "\\-\\-keys", "OPTIONS FOR BOTH MODES"},
        {FRONT_WIN32, "\\-\\-record", "OPTIONS OF THE WINDOW"},
        {FRONT_WIN32, "\\-\\-lcd\\-dump", "OPTIONS OF THE HEADLESS RUNNER"},
        {FRONT_WIN32, "\\-\\-scale", "OPTIONS OF THE WINDOW"},
        {FRONT_WIN32, "\\-\\-probe", "OPTIONS FOR BOTH MODES"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(section_of(host_manual_page(c.window, {}), c.option), c.section)
            << "window " << int{c.window} << ", " << c.option;
    }
}

}  // namespace
