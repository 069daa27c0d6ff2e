/*
 * Turns the text of a signal option into a SignalSource, or into a message saying what is wrong.
 * parse_signal_option first splits off the "file:" form, which read_signal_file handles, and
 * otherwise looks the kind up in kind_info and hands the text after the colon to parse_parameters.
 * Two tables drive the parsing: key_info gives each key its name and range, and kind_info gives
 * each kind the set of keys it accepts as a bit mask. Errors travel back as an optional string,
 * where no value means success. Results are built in local variables and copied to the caller's
 * object only at the end, so a failed parse leaves it unchanged.
 */
#include "host/common/options/signal_option.h"

#include <array>
#include <cstdint>

#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"

namespace {

// Each value is both the row of the key in key_info and its bit number in the key masks.
// PARAM_KEY_COUNT must stay last, since it sizes the table and ends the loops over keys.
enum ParamKey : std::uint8_t {
    PARAM_PERIOD,
    PARAM_MIN,
    PARAM_MAX,
    PARAM_PHASE,
    PARAM_DUTY,
    PARAM_SEED,
    PARAM_LEVEL,
    PARAM_KEY_COUNT
};

// lo and hi are both inclusive.
struct KeyInfo {
    std::string_view name;
    std::uint64_t lo;
    std::uint64_t hi;
};

// Rows must stand in the order of ParamKey: they are found by index, and nothing checks that a
// name matches its enumerator.
constexpr std::array<KeyInfo, PARAM_KEY_COUNT> key_info = {{
    {"period", SIGNAL_PERIOD_MIN, SIGNAL_PERIOD_MAX},
    {"min", 0, SIGNAL_VALUE_MAX},
    {"max", 0, SIGNAL_VALUE_MAX},
    {"phase", 0, SIGNAL_VALUE_MAX},
    {"duty", SIGNAL_DUTY_MIN, SIGNAL_DUTY_MAX},
    {"seed", 0, 0xFFFFFFFFu},
    {"level", 0, SIGNAL_VALUE_MAX},
}};

constexpr unsigned bit(ParamKey k) {
    return 1u << k;
}
// Bits 0 to 3, so 15; square adds duty (bit 4) and gets 31.
constexpr unsigned WAVE_KEYS =
    bit(PARAM_PERIOD) | bit(PARAM_MIN) | bit(PARAM_MAX) | bit(PARAM_PHASE);

// keys holds one bit for each parameter the kind accepts; a known key outside it is refused with
// its own message.
struct KindInfo {
    std::string_view name;
    SignalKind kind;
    unsigned keys;
};

constexpr std::array<KindInfo, 6> kind_info = {{
    {"triangle", SIGNAL_TRIANGLE, WAVE_KEYS},
    {"sine", SIGNAL_SINE, WAVE_KEYS},
    {"square", SIGNAL_SQUARE, WAVE_KEYS | bit(PARAM_DUTY)},
    {"sawtooth", SIGNAL_SAWTOOTH, WAVE_KEYS},
    {"dc", SIGNAL_DC, bit(PARAM_LEVEL)},
    {"noise", SIGNAL_NOISE, bit(PARAM_MIN) | bit(PARAM_MAX) | bit(PARAM_PHASE) | bit(PARAM_SEED)},
}};

constexpr std::string_view FILE_PREFIX = "file:";

// Names the keys in a mask for error messages, in enum order: the noise mask 46 (2 + 4 + 8 + 32)
// gives "min, max, phase, seed". Bits past the last key are ignored, so ~0u lists every key.
std::string key_list(unsigned keys) {
    std::string list;
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        if (!(keys & (1u << k))) continue;
        if (!list.empty()) list += ", ";
        list += key_info[k].name;
    }
    return list;
}

bool all_digits(std::string_view text) {
    std::uint64_t ignored = 0;
    return parse_digits(text, ignored);
}

// The result of parse_digits is dropped here, so callers check the text with all_digits first.
std::uint64_t digits_value(std::string_view digits) {
    std::uint64_t v = 0;
    parse_digits(digits, v);
    return v;
}

std::string range_text(std::uint64_t lo, std::uint64_t hi) {
    return std::to_string(lo) + ".." + std::to_string(hi);
}

// The casts narrow without a check of their own; parse_parameters tests v against the key's range
// before calling.
void set_field(SignalSource& src, ParamKey key, std::uint64_t v) {
    switch (key) {
        case PARAM_PERIOD:
            src.period = static_cast<std::uint16_t>(v);
            break;
        case PARAM_MIN:
            src.min = static_cast<std::uint16_t>(v);
            break;
        case PARAM_MAX:
            src.max = static_cast<std::uint16_t>(v);
            break;
        case PARAM_PHASE:
            src.phase = static_cast<std::uint16_t>(v);
            break;
        case PARAM_DUTY:
            src.duty = static_cast<std::uint8_t>(v);
            break;
        case PARAM_SEED:
            src.seed = static_cast<std::uint32_t>(v);
            break;
        case PARAM_LEVEL:
            src.level = static_cast<std::uint16_t>(v);
            break;
        case PARAM_KEY_COUNT:
            break;
    }
}

// Takes one item per turn, up to the next comma, and stores each value as soon as it passes. After
// an error src may therefore be partly filled, which is why the caller passes a scratch object.
std::optional<std::string> parse_parameters(std::string_view params, const KindInfo& kind,
                                            SignalSource& src) {
    if (params.empty()) {
        return "no signal parameters after " + quoted(std::string(kind.name) + ":");
    }
    // Keys seen so far, one bit each: it catches repeats and later tells a given min or max from a
    // default one.
    unsigned given = 0;
    while (true) {
        const std::size_t comma = params.find(',');
        const std::string_view item = params.substr(0, comma);
        // A trailing comma ends up here too: removing it leaves params empty, and the next turn
        // finds an empty item.
        if (item.empty())
            return std::string("empty signal parameter (two commas or a comma at an end)");
        const std::size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        int key = 0;
        while (key < PARAM_KEY_COUNT && key_info[key].name != name) ++key;
        if (key == PARAM_KEY_COUNT) {
            // key has run to the end of the table without a match, so it must not be used as an
            // index below this point.
            return "unknown signal parameter " + quoted(name) + " (" + key_list(~0u) + ")";
        }
        const KeyInfo& info = key_info[key];
        if (!(kind.keys & (1u << key))) {
            return "signal parameter " + quoted(name) + " does not belong to " +
                   std::string(kind.name) + " (" + key_list(kind.keys) + ")";
        }
        if (given & (1u << key)) return "signal parameter " + quoted(name) + " is given twice";
        given |= 1u << key;
        // Has to come before the value is cut out: npos + 1 wraps to 0, and the whole item would
        // be taken as its own value.
        if (eq == std::string_view::npos) {
            return "signal parameter " + quoted(name) + " needs a value (" +
                   std::string(info.name) + "=N)";
        }
        const std::string_view value = item.substr(eq + 1);
        if (!all_digits(value)) {
            return "signal parameter " + std::string(info.name) + "=" + quoted(value) +
                   " is not a number";
        }
        const std::uint64_t v = digits_value(value);
        if (v < info.lo || v > info.hi) {
            return "signal parameter " + std::string(info.name) + "=" + printable(value) +
                   " is out of range " + range_text(info.lo, info.hi);
        }
        set_field(src, static_cast<ParamKey>(key), v);
        if (comma == std::string_view::npos) break;
        params.remove_prefix(comma + 1);
    }
    // Checked only after the last item, because the keys may come in either order and a default
    // can be one side of the conflict. With "sine:max=500" min is still 740, and the message ends
    // in "(the default min)".
    if (src.min > src.max) {
        std::string msg =
            "signal min " + std::to_string(src.min) + " is above max " + std::to_string(src.max);
        if (!(given & bit(PARAM_MAX))) msg += " (the default max)";
        if (!(given & bit(PARAM_MIN))) msg += " (the default min)";
        return msg;
    }
    return std::nullopt;
}

// '\n' is missing because the text is already split into lines; '\r' is here so that files with
// CRLF line ends read the same.
bool is_separator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<std::string> read_signal_file(const std::string& path, SignalSource& out) {
    const std::string name = "signal file " + quoted_path(path);
    std::string text;
    if (std::string reason; !read_bounded_file(path, SIGNAL_FILE_MAX_BYTES, text, reason)) {
        return "cannot read " + name + ": " + reason;
    }

    // Filled locally, so that an error on a late line leaves out untouched.
    std::array<std::uint16_t, SIGNAL_TABLE_SIZE> values{};
    std::size_t count = 0;
    std::size_t line_no = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        ++line_no;
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // The last line may lack a newline; then the rest is used up whole, which ends the loop.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);

        // Only blanks are skipped before the test for '#', not commas. A '#' after a comma or a
        // value is read as a token and refused.
        std::size_t pos = 0;
        while (pos < line.size() && is_separator(line[pos]) && line[pos] != ',') ++pos;
        if (pos < line.size() && line[pos] == '#') continue;
        while (true) {
            while (pos < line.size() && is_separator(line[pos])) ++pos;
            if (pos == line.size()) break;
            std::size_t end = pos;
            while (end < line.size() && !is_separator(line[end])) ++end;
            const std::string_view token = line.substr(pos, end - pos);
            pos = end;
            const std::string at = name + " line " + std::to_string(line_no) + ": ";
            // Recognised only to choose the better message: "-5" is a number out of range, while a
            // lone "-" is no sample value at all.
            const bool negative =
                token.size() > 1 && token[0] == '-' && all_digits(token.substr(1));
            if (!negative && !all_digits(token)) {
                return at + quoted(token) + " is not a sample value (0..4095)";
            }
            if (negative || digits_value(token) > SIGNAL_VALUE_MAX) {
                return at + "sample value " + quoted(token) + " is out of range 0..4095";
            }
            // Tested when a further value turns up, before it is stored: a file that fills the
            // table exactly is accepted.
            if (count == values.size()) {
                return at + "more than " + std::to_string(values.size()) + " sample values";
            }
            values[count++] = static_cast<std::uint16_t>(digits_value(token));
        }
    }
    if (count == 0) return name + " holds no sample values";
    // Reached only when the whole file is valid. Fields not set here keep what the caller had in
    // out.
    out.kind = SIGNAL_TABLE;
    out.phase = 0;
    out.table = values;
    out.count = static_cast<std::uint16_t>(count);
    return std::nullopt;
}

std::optional<std::string> parse_signal_option(std::string_view text, SignalSource& out) {
    if (text.empty()) return std::string("empty --signal value");
    // Tested before the split at the colon, so a path may itself contain colons, commas or equals
    // signs.
    if (text.substr(0, FILE_PREFIX.size()) == FILE_PREFIX) {
        const std::string path(text.substr(FILE_PREFIX.size()));
        if (path.empty()) return std::string("signal file:PATH needs a path");
        SignalSource src{};
        if (auto err = read_signal_file(path, src)) return err;
        out = src;
        return std::nullopt;
    }
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    // A bare "file" has no colon and so misses the prefix test; without this line it would be
    // reported as an unknown kind.
    if (name == "file") return std::string("signal file:PATH needs a path");
    const KindInfo* kind = nullptr;
    for (const KindInfo& k : kind_info) {
        if (k.name == name) kind = &k;
    }
    if (!kind) {
        return "unknown signal kind " + quoted(name) +
               " (triangle, sine, square, sawtooth, dc, noise or file:PATH)";
    }
    SignalSource src{};
    src.kind = kind->kind;
    // "sine" alone keeps all defaults, but "sine:" goes on to parse_parameters with empty text and
    // is an error.
    if (colon != std::string_view::npos) {
        if (auto err = parse_parameters(text.substr(colon + 1), *kind, src)) return err;
    }
    out = src;
    return std::nullopt;
}

std::string_view signal_option_help() {
    // Ranges and defaults are written out as text, so a change to key_info, kind_info or the
    // SignalSource defaults has to be repeated here.
    return "what the sample memory holds (default: the built-in triangle).\n"
           "SPEC is KIND or KIND:KEY=N,KEY=N,...; a key left out keeps its default.\n"
           "  triangle, sine, sawtooth   period min max phase\n"
           "  square                     period min max phase duty\n"
           "  noise                      min max phase seed (uniform, reproducible)\n"
           "  dc                         level\n"
           "period 2..4096 samples (120); min, max 0..4095 (740, 3140), min <= max;\n"
           "phase 0..4095 samples (0); duty 1..99 % (50); seed 0..4294967295 (1);\n"
           "level 0..4095 (1940). file:PATH reads up to 4096 values 0..4095 from a\n"
           "text file, separated by commas, blanks or line ends, repeated from the\n"
           "start when fewer; a line starting with # is a comment";
}
