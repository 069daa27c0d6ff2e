// The picture after every pass, against a recording: sessions in every trigger mode, with
// each kind of signal, the markers moved, HOLD with a measurement and seeded key hammering,
// each checked pass by pass for the LCD frame and the host's copy of it. The drawing code may
// get faster, but what a pass leaves on the screen and in the host must not change at all;
// and the host is sent only stores that change a pixel.
//
// tests/data/pass_digests.txt holds one line per session: its name and the digest of frame
// and host copy after each pass. It was recorded from the firmware before the trace learnt to
// leave unchanged columns alone; HR7413_RECORD_PASS_DIGESTS=FILE writes a new one instead of
// comparing, for a deliberate change of the picture only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core.h"
#include "display/lcd.h"
#include "support/test_host.h"

namespace {

struct Session {
    const char* name;
    SignalSource signal;
    // Key names are pushed one at a time, each run until a pass takes it; a number runs that
    // many passes. "hammer N SEED" runs N passes pushing a pseudo-random key before most.
    const char* script;
};

SignalSource signal_of(SignalKind kind, std::uint16_t period = 120) {
    SignalSource s;
    s.kind = kind;
    s.period = period;
    s.seed = 7;
    return s;
}

const std::vector<Session>& sessions() {
    static const std::vector<Session> all = {
        {"auto-triangle", SignalSource{}, "300"},
        {"auto-noise", signal_of(SIGNAL_NOISE), "300"},
        {"norm-sine", signal_of(SIGNAL_SINE, 80), "LEFT LEFT LEFT PLUS 200"},
        {"sign-square", signal_of(SIGNAL_SQUARE, 200), "LEFT LEFT LEFT PLUS PLUS 200"},
        {"none-sawtooth", signal_of(SIGNAL_SAWTOOTH, 333), "LEFT LEFT LEFT PLUS PLUS PLUS 200"},
        {"scan-triangle", SignalSource{}, "LEFT LEFT LEFT MINUS 300"},
        {"scan-noise", signal_of(SIGNAL_NOISE), "LEFT LEFT LEFT MINUS 300"},
        {"hold-measure", SignalSource{}, "RIGHT PLUS PLUS 3 P 100 P 50"},
        {"dc-ranges", signal_of(SIGNAL_DC), "LEFT LEFT PLUS PLUS 20 MINUS MINUS MINUS 50"},
        {"markers", signal_of(SIGNAL_SINE, 300),
         "LEFT LEFT LEFT LEFT PLUS PLUS PLUS 3 RIGHT MINUS MINUS MINUS M 3 RIGHT PLUS PLUS 3 "
         "RIGHT RIGHT RIGHT 3 PLUS RIGHT RIGHT RIGHT 3 PLUS LEFT LEFT M 10 MINUS MINUS M 40"},
        {"hammer-triangle", SignalSource{}, "hammer 1500 1"},
        {"hammer-noise", signal_of(SIGNAL_NOISE), "hammer 1500 2"},
        {"hammer-square", signal_of(SIGNAL_SQUARE, 50), "hammer 1500 3"},
        {"hammer-sine", signal_of(SIGNAL_SINE, 1000), "hammer 1500 4"},
    };
    return all;
}

KeyCode key_named(const std::string& word) {
    static const std::map<std::string, KeyCode> names = {{"P", KEY_P},       {"M", KEY_M},
                                                         {"PLUS", KEY_PLUS}, {"MINUS", KEY_MINUS},
                                                         {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT}};
    const auto it = names.find(word);
    return it == names.end() ? KEY_NONE : it->second;
}

// Frame and host copy in one digest, element by element; the host copy is also checked to
// be the frame's host colours exactly, so a torn or skipped host store shows at once.
struct PassCheck {
    std::uint64_t digest = 0xcbf29ce484222325u;
    int host_mismatches = 0;
};

PassCheck check_pass() {
    PassCheck c;
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; ++i) {
        const std::uint16_t value = lcd_frame.px[i];
        const std::uint32_t host = test_host.image[i];
        if (host != lcd_to_host(value)) ++c.host_mismatches;
        c.digest = (c.digest ^ (static_cast<std::uint64_t>(host) << 16 | value)) * 0x100000001b3u;
    }
    return c;
}

struct Recorder {
    std::vector<std::uint64_t> digests;
    int host_mismatch_passes = 0;
    std::uint64_t outside_operation = 0;
    std::uint64_t unchanged_stores = 0;

    void pass() {
        core_run_pass();
        const PassCheck c = check_pass();
        digests.push_back(c.digest);
        host_mismatch_passes += c.host_mismatches != 0;
    }
};

Recorder run_session(const Session& s) {
    reset_all();
    PowerOnOptions options;
    options.signal = s.signal;
    core_power_on(options);
    Recorder r;
    std::istringstream words(s.script);
    std::string word;
    while (words >> word) {
        if (word == "hammer") {
            int passes = 0;
            std::uint32_t state = 0;
            words >> passes >> state;
            for (int n = 0; n < passes; ++n) {
                state = state * 1664525u + 1013904223u;
                const std::uint32_t pick = (state >> 16) % 8;  // 6 and 7: no key this pass
                if (pick < 6 && !core_key_pending()) core_push_key(static_cast<KeyCode>(pick + 1));
                r.pass();
            }
        } else if (const KeyCode key = key_named(word); key != KEY_NONE) {
            core_push_key(key);
            while (core_key_pending()) r.pass();
        } else {
            for (int n = std::stoi(word); n > 0; --n) r.pass();
        }
    }
    r.outside_operation = test_host.pixels_outside_operation;
    r.unchanged_stores = test_host.unchanged_stores;
    return r;
}

std::string hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

std::map<std::string, std::vector<std::string>> recorded() {
    std::map<std::string, std::vector<std::string>> out;
    std::ifstream in(HR7413_TEST_DATA_DIR "/pass_digests.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, digest;
        fields >> name;
        while (fields >> digest) out[name].push_back(digest);
    }
    return out;
}

TEST(PassFrames, EveryPassLeavesTheRecordedFrameAndHostCopy) {
    if (const char* path = std::getenv("HR7413_RECORD_PASS_DIGESTS")) {
        std::ofstream out(path);
        for (const Session& s : sessions()) {
            out << s.name;
            for (std::uint64_t d : run_session(s).digests) out << ' ' << hex(d);
            out << '\n';
        }
        GTEST_SKIP() << "recorded into " << path;
    }
    const auto expected = recorded();
    ASSERT_EQ(expected.size(), sessions().size()) << "tests/data/pass_digests.txt unreadable";
    for (const Session& s : sessions()) {
        SCOPED_TRACE(s.name);
        const Recorder r = run_session(s);
        EXPECT_EQ(r.host_mismatch_passes, 0) << "passes whose host copy is not the frame";
        EXPECT_EQ(r.outside_operation, 0u) << "pixels stored outside a drawing operation";
        EXPECT_EQ(r.unchanged_stores, 0u) << "host stores that changed no pixel";
        const auto it = expected.find(s.name);
        ASSERT_NE(it, expected.end());
        ASSERT_EQ(r.digests.size(), it->second.size()) << "the session ran another pass count";
        for (std::size_t n = 0; n < r.digests.size(); ++n) {
            if (hex(r.digests[n]) != it->second[n]) {
                ADD_FAILURE() << "first different picture after pass " << n + 1;
                break;
            }
        }
    }
}

}  // namespace
