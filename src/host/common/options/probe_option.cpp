/*
 * Parses a --probe SPEC into a ProbeSignal. The word before the first colon picks the path: csv
 * and wav go to parse_recording, which takes items off the end of the text and then reads the
 * file, while a generated kind takes its items from left to right. Both paths share parse_item,
 * which checks names against a bit mask of allowed keys, and item_number, which checks ranges. The
 * result is built in a local and moved to the caller's object only at the end, so a failure leaves
 * that untouched.
 */
#include "host/common/options/probe_option.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"
#include "host/common/seam/host_probe.h"
#include "host/common/files/recording_csv.h"
#include "host/common/files/recording_loop.h"
#include "host/common/files/recording_wav.h"
#include "host/common/text/si_number.h"

namespace {

// The value of a key is both its index in KEYS and its bit in the masks, so a new key needs its
// row at the same place in KEYS, before KEY_COUNT.
enum Key : std::uint8_t {
    KEY_FREQ,
    KEY_VPP,
    KEY_OFFSET,
    KEY_PHASE,
    KEY_DUTY,
    KEY_NOISE,
    KEY_SEED,
    KEY_CHANNEL,
    KEY_FULLSCALE,
    KEY_LOOP,
    KEY_COUNT
};

struct KeyInfo {
    std::string_view name;
    double lo;  // the value must lie in lo..hi, the ends included unless open
    double hi;
    bool open;  // lo and hi themselves excluded
};

constexpr double MAX_VOLTS = 10'000;

// Rows stand in the order of Key. An open range shuts out its ends: freq=0 and duty=100 are
// refused, while vpp=0 passes. The top seed is the largest 32-bit number, so the later cast to
// uint32_t cannot overflow.
constexpr std::array<KeyInfo, KEY_COUNT> KEYS = {{
    {"freq", 0, 1e9, true},
    {"vpp", 0, MAX_VOLTS, false},
    {"offset", -MAX_VOLTS, MAX_VOLTS, false},
    {"phase", -1e6, 1e6, false},
    {"duty", 0, 100, true},
    {"noise", 0, MAX_VOLTS, false},
    {"seed", 0, 4294967295.0, false},
    {"channel", 1, 65535, false},
    {"fullscale", 0, MAX_VOLTS, true},
    {"loop", 0, 0, false},  // a word, not a number
}};

// KEY_DUTY is 4, so its bit is 1 << 4 = 16.
constexpr unsigned bit(Key k) {
    return 1u << k;
}
constexpr unsigned ADDED = bit(KEY_OFFSET) | bit(KEY_NOISE) | bit(KEY_SEED);
constexpr unsigned WAVE = bit(KEY_FREQ) | bit(KEY_VPP) | bit(KEY_PHASE) | ADDED;

struct KindInfo {
    std::string_view name;
    ProbeKind kind;
    unsigned keys;
};

// The mask decides which items a kind accepts and which names its error messages list. No
// generated kind has channel, fullscale or loop, so those are refused before their values are
// looked at.
constexpr std::array<KindInfo, 8> KINDS = {{
    {"sine", PROBE_SINE, WAVE},
    {"square", PROBE_SQUARE, WAVE | bit(KEY_DUTY)},
    {"triangle", PROBE_TRIANGLE, WAVE},
    {"sawtooth", PROBE_SAWTOOTH, WAVE},
    {"pulse", PROBE_PULSE, WAVE | bit(KEY_DUTY)},
    {"dc", PROBE_DC, ADDED},
    {"noise", PROBE_NOISE, ADDED},
    {"fo", PROBE_FOUT, bit(KEY_NOISE) | bit(KEY_SEED)},  // the level is the output's own
}};

// No fullscale for csv; giving one is an error that lists the keys csv does take.
constexpr unsigned CSV_KEYS = bit(KEY_CHANNEL) | bit(KEY_LOOP) | ADDED;
constexpr unsigned WAV_KEYS = bit(KEY_CHANNEL) | bit(KEY_FULLSCALE) | bit(KEY_LOOP) | ADDED;

struct LoopName {
    std::string_view name;
    RecordingLoop loop;
};

constexpr std::array<LoopName, 3> LOOPS = {{
    {"period", LOOP_PERIOD},
    {"whole", LOOP_WHOLE},
    {"off", LOOP_OFF},
}};

// What a kind starts from when a key is left out.
constexpr double PULSE_DUTY = 10;
constexpr double NOISE_RMS = 0.2;
constexpr double DEFAULT_FULL_SCALE = 1;

std::string key_list(unsigned keys) {
    std::string list;
    for (int k = 0; k < KEY_COUNT; ++k) {
        if (!(keys & (1u << k))) continue;
        if (!list.empty()) list += ", ";
        list += KEYS[k].name;
    }
    return list;
}

// The value is a view into the SPEC text, so an Item must not outlive that text.
struct Item {
    Key key;
    std::string_view value;
};

// One "name=value" item: the key (allowed for this source) and its value text.
std::optional<std::string> parse_item(std::string_view item, unsigned allowed,
                                      std::string_view source, unsigned& given, Item& out) {
    if (item.empty()) return std::string("empty probe parameter (two commas or a comma at an end)");
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    // Names must match exactly, case included. The checks run from unknown name to wrong source to
    // repeat to missing value, so a bare "duty" on a sine is reported as not belonging there, not
    // as lacking a value.
    int key = 0;
    while (key < KEY_COUNT && KEYS[key].name != name) ++key;
    if (key == KEY_COUNT) {
        return "unknown probe parameter " + quoted(name) + " (" + key_list(allowed) + ")";
    }
    if (!(allowed & (1u << key))) {
        return "probe parameter " + quoted(name) + " does not belong to " + std::string(source) +
               " (" + key_list(allowed) + ")";
    }
    if (given & (1u << key)) return "probe parameter " + quoted(name) + " is given twice";
    // Set for each accepted key, so in "freq=1k,freq=2k" the second item finds its bit already
    // there and fails.
    given |= 1u << key;
    if (eq == std::string_view::npos || eq + 1 == item.size()) {
        return "probe parameter " + quoted(name) + " needs a value (" + std::string(name) + "=N)";
    }
    out = {static_cast<Key>(key), item.substr(eq + 1)};
    return std::nullopt;
}

// The number of an item, checked against the key's range (a seed or a wav channel must be
// whole).
std::optional<std::string> item_number(const Item& item, double& v) {
    const KeyInfo& info = KEYS[item.key];
    const std::string what = "probe parameter " + std::string(info.name) + "=" + quoted(item.value);
    const SiRead read = read_si_number(item.value, v);
    if (read == SI_NOT_A_NUMBER)
        return what + " is not a number (such as 1000, 1k, 2.5M, 100m, 1e3)";
    // Any reading other than SI_NUMBER that got past the check above is reported as out of range,
    // and v is not compared then.
    const bool inside = read == SI_NUMBER &&
                        (info.open ? (v > info.lo && v < info.hi) : (v >= info.lo && v <= info.hi));
    if (!inside) {
        return what + " is out of range " + (info.open ? "(" : "[") + shortest_decimal(info.lo) +
               ", " + shortest_decimal(info.hi) + (info.open ? ")" : "]");
    }
    // Tested on the value read, not on its spelling: seed=1.5 fails, seed=1e3 passes.
    if ((item.key == KEY_SEED || item.key == KEY_CHANNEL) && v != std::floor(v)) {
        return what + " is not a whole number";
    }
    return std::nullopt;
}

// The number is checked before the switch, so a bad item changes nothing in p. A loop item must
// never come here, as its value is a word; parse_recording deals with it first.
std::optional<std::string> apply(const Item& item, ProbeSignal& p) {
    double v = 0;
    if (auto err = item_number(item, v)) return err;
    switch (item.key) {
        case KEY_FREQ:
            p.freq = v;
            break;
        case KEY_VPP:
            p.vpp = v;
            break;
        case KEY_OFFSET:
            p.offset = v;
            break;
        case KEY_PHASE:
            p.phase = v;
            break;
        case KEY_DUTY:
            p.duty = v;
            break;
        case KEY_NOISE:
            p.noise = v;
            break;
        case KEY_SEED:
            p.seed = static_cast<std::uint32_t>(v);
            break;
        default:  // channel and fullscale belong to the file readers
            break;
    }
    return std::nullopt;
}

std::optional<std::string> parse_recording(std::string_view format, std::string_view rest,
                                           ProbeSignal& out) {
    const unsigned allowed = format == "csv" ? CSV_KEYS : WAV_KEYS;
    const std::string source = std::string(format) + ":PATH";
    // Items after the path are taken from its end while they name a key of the format, so a
    // path may hold commas of its own.
    std::vector<std::string_view> items;
    // Works from the right: "a,b.wav,channel=2,loop=off" gives up loop=off, then channel=2, then
    // stops at "b.wav", so the path is "a,b.wav". Any name in KEYS is taken, even one the format
    // lacks, so "x.csv,fullscale=5" gets a clear refusal from parse_item instead of a search for a
    // file of that name.
    while (true) {
        const std::size_t comma = rest.rfind(',');
        if (comma == std::string_view::npos) break;
        const std::string_view item = rest.substr(comma + 1);
        const std::string_view name = item.substr(0, item.find('='));
        bool is_key = false;
        for (int k = 0; k < KEY_COUNT; ++k) is_key = is_key || KEYS[k].name == name;
        if (!is_key || item.find('=') == std::string_view::npos) break;
        // Put in front because the items are found last to first; the loop below then sees them,
        // and reports errors, in the order written.
        items.insert(items.begin(), item);
        rest = rest.substr(0, comma);
    }
    // Also met when only items were given: "csv:,loop=off" leaves nothing before the comma.
    if (rest.empty()) return source + " needs a path";

    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    p.offset = 0;
    unsigned given = 0;
    std::string_view channel;
    double full_scale = DEFAULT_FULL_SCALE;
    double wav_channel = 1;
    RecordingLoop loop = LOOP_PERIOD;
    for (const std::string_view text : items) {
        Item item{};
        if (auto err = parse_item(text, allowed, source, given, item)) return err;
        // Has to come before any number check, since a csv column may be given by name.
        if (item.key == KEY_CHANNEL && format == "csv") {
            channel = item.value;  // a column name or number, checked by the reader
            continue;
        }
        if (item.key == KEY_CHANNEL) {
            if (auto err = item_number(item, wav_channel)) return err;
            continue;
        }
        if (item.key == KEY_LOOP) {
            const auto named = std::find_if(LOOPS.begin(), LOOPS.end(),
                                            [&](const LoopName& l) { return l.name == item.value; });
            if (named == LOOPS.end()) {
                return "probe parameter loop=" + quoted(item.value) +
                       " is not period, whole or off";
            }
            loop = named->loop;
            continue;
        }
        if (item.key == KEY_FULLSCALE) {
            if (auto err = item_number(item, full_scale)) return err;
            continue;
        }
        // What is left by now is offset, noise or seed; the mask kept the other keys out.
        if (auto err = apply(item, p)) return err;
    }
    const std::string path(rest);
    // The file is opened only after every item has passed, so a mistyped item is reported without
    // reading a large capture.
    if (format == "csv") {
        if (auto err = read_csv_recording(path, channel, p.recording)) return err;
    } else {
        if (auto err = read_wav_recording(path, static_cast<std::uint32_t>(wav_channel), full_scale,
                                          p.recording)) {
            return err;
        }
    }
    // Needs the samples, so it follows the reading. The note is printed only when nothing can fail
    // any more, so an error never comes with a loop message.
    const std::string note = choose_recording_loop(p.recording, loop);
    std::fputs(error_line(note).c_str(), stderr);
    out = std::move(p);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_probe_option(std::string_view text, ProbeSignal& out) {
    if (text.empty()) return std::string("empty --probe value");
    // Only the first colon splits, so a path may hold more: "wav:C:/take.wav" gives the path
    // "C:/take.wav".
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (name == "csv" || name == "wav") {
        if (colon == std::string_view::npos) return std::string(name) + ":PATH needs a path";
        return parse_recording(name, text.substr(colon + 1), out);
    }
    const KindInfo* kind = nullptr;
    for (const KindInfo& k : KINDS) {
        if (k.name == name) kind = &k;
    }
    if (kind == nullptr) {
        return "unknown probe kind " + quoted(name) +
               " (sine, square, triangle, sawtooth, pulse, dc, noise, fo, csv:PATH or wav:PATH)";
    }
    // The kind's own defaults go in before the items, so an item overrides them: "pulse" alone has
    // duty 10, "pulse:duty=20" has 20.
    ProbeSignal p;
    p.kind = kind->kind;
    if (p.kind == PROBE_PULSE) p.duty = PULSE_DUTY;
    if (p.kind == PROBE_NOISE) p.noise = NOISE_RMS;
    // A swing of the full high level centred on half of it runs from 0 to high: with 3.3 V the
    // centre is 1.65 V. The mask of fo allows only noise and seed, so no item can change these
    // three values.
    if (p.kind == PROBE_FOUT) {
        p.vpp = FOUT_HIGH_VOLTS;
        p.offset = FOUT_HIGH_VOLTS / 2;
        p.duty = 50;
    }
    if (colon != std::string_view::npos) {
        std::string_view params = text.substr(colon + 1);
        // "sine" alone is fine, but "sine:" is refused.
        if (params.empty()) return "no probe parameters after " + quoted(text);
        unsigned given = 0;
        while (true) {
            const std::size_t comma = params.find(',');
            Item item{};
            if (auto err =
                    parse_item(params.substr(0, comma), kind->keys, kind->name, given, item)) {
                return err;
            }
            if (auto err = apply(item, p)) return err;
            if (comma == std::string_view::npos) break;
            // After a trailing comma params is empty, and the next round's parse_item refuses the
            // empty item; the loop ends only after an item with no comma behind it.
            params.remove_prefix(comma + 1);
        }
    }
    out = std::move(p);
    return std::nullopt;
}
