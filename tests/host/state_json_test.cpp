// The state document (--state-json and the screenshot's text chunk), --signal and --battery,
// end to end through the built simulator.
#include "host/common/files/state_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/signal.h"
#include "acquisition/trace.h"
#include "display/lcd.h"
#include "display/text.h"
#include "app/main_loop.h"
#include "host/common/seam/host_probe.h"
#include "host/common/options/signal_option.h"
#include "host/json_reader.h"
#include "host/png_text.h"
#include "host/runner/headless_run.h"
#include "host/runner_support.h"
#include "measure/format.h"

namespace {

constexpr const char* CLOCK = "1700000000";

std::string read_text(const std::string& path) {
    const auto bytes = read_bytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The state document of a headless run with these options, read back; null on any failure.
std::optional<JsonValue> state_after(std::vector<std::string> args) {
    const ScratchDir dir;
    args.insert(args.begin(), "--headless");
    args.insert(args.end(), {"--clock", CLOCK, "--state-json", dir.file("state.json")});
    const SimResult r = run_sim(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Start ... \nend.\n");
    const std::string text = read_text(dir.file("state.json"));
    auto doc = parse_json(text);
    EXPECT_TRUE(doc.has_value()) << "not well-formed JSON:\n" << text;
    return doc;
}

std::int64_t number_at(const JsonValue& doc, std::initializer_list<std::string_view> path) {
    const JsonValue* v = doc.at(path);
    EXPECT_TRUE(v != nullptr && v->type == JsonValue::NUMBER) << *path.begin();
    return v != nullptr ? v->number : -1;
}

std::string text_at(const JsonValue& doc, std::initializer_list<std::string_view> path) {
    const JsonValue* v = doc.at(path);
    EXPECT_TRUE(v != nullptr && v->type == JsonValue::STRING) << *path.begin();
    return v != nullptr ? v->text : "<missing>";
}

TEST(StateJson, QuotingEscapesAndStaysAscii) {
    const struct {
        std::string text;
        const char* quoted;
    } cases[] = {
        {"500uS/Div", R"("500uS/Div")"},
        {"", R"("")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t", R"("\n\t")"},
        {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        {"\x7e\x60\x27", R"("~`'")"},
        {"\x7f\xc3\xa9", R"("\u007f\u00c3\u00a9")"},
    };
    for (const auto& c : cases) {
        const std::string q = json_quote(c.text);
        EXPECT_EQ(q, c.quoted);
        const auto back = parse_json(q);
        ASSERT_TRUE(back.has_value()) << q;
        EXPECT_EQ(back->text, c.text) << q;
    }
}

// The document of the first pass with every default: the whole schema, field by field.
// JSON has no infinity or NaN: a number that is neither is written as null, never as text a
// reader refuses.
TEST(StateJson, NumbersThatAreNotFiniteAreWrittenAsNull) {
    firmware_reset();
    auto probe = std::make_shared<ProbeSignal>();
    probe->kind = PROBE_RECORDING;
    probe->recording.format = "csv";
    probe->recording.volts = {0.0f, 1.0f};
    probe->recording.interval = std::numeric_limits<double>::infinity();
    probe->recording.start = std::numeric_limits<double>::quiet_NaN();
    probe->offset = -std::numeric_limits<double>::infinity();
    host_probe_attach(probe);
    const std::string text = state_json();
    host_probe_attach(nullptr);
    const auto doc = parse_json(text);
    ASSERT_TRUE(doc.has_value()) << text;
    for (const std::string_view member : {"interval", "start", "offset"}) {
        const JsonValue* v = doc->at({"probe", member});
        ASSERT_NE(v, nullptr) << member;
        EXPECT_EQ(v->type, JsonValue::NUL) << member;
    }
}

TEST(StateJsonCli, DefaultRunHoldsEverySettingRequestAndReadout) {
    const auto doc = state_after({"--passes", "1"});
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(number_at(*doc, {"schema"}), STATE_SCHEMA);

    const std::pair<const char*, int> defaults[] = {
        {"trig_mode", 0}, {"vdiv", 4},      {"tdiv", 8},       {"meas_kind", 0},
        {"battery", 4},   {"trig_sens", 8}, {"trig_slope", 0}, {"input_scale", 0},
        {"save_no", 1},   {"load_no", 10},  {"fout_index", 9}, {"x_pos", 150},
        {"hold", 0},      {"y_pos", 110},   {"v1", 199},       {"v2", 40},
        {"vt", 80},       {"t1", 68},       {"t2", 233},       {"menu_item", 3},
    };
    const JsonValue* settings_doc = doc->find("settings");
    ASSERT_NE(settings_doc, nullptr);
    ASSERT_EQ(settings_doc->members.size(), std::size(defaults));
    for (std::size_t i = 0; i < std::size(defaults); ++i) {
        EXPECT_EQ(settings_doc->members[i].first, defaults[i].first);
        EXPECT_EQ(settings_doc->members[i].second.number, defaults[i].second) << defaults[i].first;
    }

    // After the first refresh only the blinking items 0 and 1 stay requested, and item 14
    // (not selected) asks for its popup slot again.
    const JsonValue* dirty = doc->at({"requests", "item_dirty"});
    const JsonValue* popups = doc->at({"requests", "popup_clear"});
    ASSERT_TRUE(dirty != nullptr && popups != nullptr);
    ASSERT_EQ(dirty->items.size(), 20u);
    ASSERT_EQ(popups->items.size(), 9u);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(dirty->items[i].number, i < 2 ? 1 : 0) << i;
    for (std::size_t s = 0; s < 9; ++s) EXPECT_EQ(popups->items[s].number, s == 8 ? 1 : 0) << s;
    const std::pair<const char*, int> flags[] = {
        {"markers_dirty", 0},    {"xbar_dirty", 0},     {"trig_band_clear", 0},
        {"ypos_line_hidden", 1}, {"vt_line_hidden", 0}, {"v1_line_hidden", 0},
        {"v2_line_hidden", 0},   {"t1_line_hidden", 0}, {"t2_line_hidden", 0},
    };
    for (const auto& [name, value] : flags) EXPECT_EQ(number_at(*doc, {"requests", name}), value);

    EXPECT_EQ(number_at(*doc, {"blink", "blink_phase"}), 5);
    EXPECT_EQ(number_at(*doc, {"blink", "blink_on"}), 0);
    EXPECT_EQ(number_at(*doc, {"blink", "last_key"}), 0);
    // The trigger of the built-in triangle, and the page the drawn sweep advanced to.
    EXPECT_EQ(number_at(*doc, {"acquisition", "trig_pos"}), 258);
    EXPECT_EQ(number_at(*doc, {"acquisition", "page"}), 1);
    EXPECT_EQ(number_at(*doc, {"acquisition", "sweep_done"}), 1);
    EXPECT_NE(doc->at({"acquisition", "acq_state"}), nullptr);
    EXPECT_NE(doc->at({"acquisition", "scan_count"}), nullptr);

    EXPECT_EQ(text_at(*doc, {"readouts", "vt", "number"}), "-600 ");
    EXPECT_EQ(text_at(*doc, {"readouts", "vt", "unit"}), "mV");
    EXPECT_EQ(text_at(*doc, {"readouts", "v1_v2", "number"}), " 3.18");
    EXPECT_EQ(text_at(*doc, {"readouts", "v1_v2", "unit"}), "V ");
    EXPECT_EQ(text_at(*doc, {"readouts", "delta_t", "number"}), " 3.30");
    EXPECT_EQ(text_at(*doc, {"readouts", "delta_t", "unit"}), "mS");
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "name"}), " FREQN ");
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "number"}), "");
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "unit"}), "");
    EXPECT_EQ(text_at(*doc, {"readouts", "vdiv"}), "0.5V/Div");
    EXPECT_EQ(text_at(*doc, {"readouts", "tdiv"}), "500uS/Div");

    EXPECT_EQ(text_at(*doc, {"signal", "kind"}), "triangle");
    EXPECT_EQ(number_at(*doc, {"signal", "period"}), 120);
    EXPECT_EQ(number_at(*doc, {"signal", "min"}), 740);
    EXPECT_EQ(number_at(*doc, {"signal", "max"}), 3140);

    // The first sweep shows the triangle from the trigger at 258 (1460, raw row 90), drawn
    // about Y.POS: every row inside the waveform area, and the first one its own.
    const JsonValue* rows = doc->find("trace_shown");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->items.size(), 300u);
    for (const JsonValue& row : rows->items) {
        EXPECT_GE(row.number, 19);
        EXPECT_LE(row.number, 219);
    }
}

// The file holds exactly what state_json gives for the same run in this process.
TEST(StateJsonCli, FileMatchesTheDocumentOfTheSameRunInProcess) {
    const ScratchDir dir;
    const SimResult r =
        run_sim({"--headless", "--clock", CLOCK, "--keys", "RIGHT PLUS P 7", "--signal",
                 "sine:period=90", "--battery", "1", "--state-json", dir.file("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;

    HostOptions options;
    std::string error;
    std::vector<std::string> args = {"hr7413-sim", "--headless",     "--keys",    "RIGHT PLUS P 7",
                                     "--signal",   "sine:period=90", "--battery", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_TRUE(
        parse_host_args(static_cast<int>(argv.size()), argv.data(), FRONT_HEADLESS, options, error))
        << error;
    ASSERT_TRUE(headless_run(options, 1700000000));
    const std::string text = read_text(dir.file("state.json"));
    EXPECT_EQ(text, state_json());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\"trace_shown\": [" + std::to_string(trace_shown[0]) + ", "),
              std::string::npos);
}

TEST(StateJsonCli, ScreenshotCarriesTheDocumentInItsTextChunk) {
    const ScratchDir dir;
    const SimResult r =
        run_sim({"--headless", "--clock", CLOCK, "--keys", "RIGHT P 12", "--screenshot",
                 dir.file("screen.png"), "--state-json", dir.file("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto texts = png_texts(dir.file("screen.png"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].first, "hr7413:state");
    EXPECT_EQ(texts[0].second, read_text(dir.file("state.json")));
    const auto doc = parse_json(texts[0].second);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "number"}), " 416 ");

    // The picture itself is what it was without the chunk.
    const auto png = read_png(dir.file("screen.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->rgb8);
    EXPECT_EQ(png->width, 320);
}

TEST(StateJsonCli, AnUnwritableStateFileTakesBackTheOtherFiles) {
    const ScratchDir dir;
    const SimResult r =
        run_sim({"--headless", "--screenshot", dir.file("screen.png"), "--lcd-dump",
                 dir.file("lcd.bin"), "--state-json", dir.file("no/such/state.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("hr7413-sim: cannot write '", 0), 0u) << r.err;
    EXPECT_TRUE(dir.entries().empty());
}

// Each battery state: the settings field, and the indicator in the state's own glyphs and
// colour (empty red, one bar yellow, two and three bars green, USB green).
TEST(BatteryOption, EveryStateShowsItsOwnSymbol) {
    const struct {
        const char* text;
        std::uint16_t colour;
    } states[] = {
        {"\x7E\x60\x27", 0x001F}, {"\x7E\x60\x7D", 0x07FF}, {"\x7E\x7C\x7D", 0x07E0},
        {"\x7B\x7C\x7D", 0x07E0}, {"USB", 0x07E0},
    };
    constexpr int X0 = 292, X1 = 292 + 3 * 8, Y0 = 224, Y1 = 224 + 13;
    std::vector<std::vector<std::uint16_t>> areas;
    for (int n = 0; n < 5; ++n) {
        const ScratchDir dir;
        const SimResult r = run_sim({"--headless", "--clock", CLOCK, "--battery", std::to_string(n),
                                     "--passes", "1", "--state-json", dir.file("state.json"),
                                     "--lcd-dump", dir.file("lcd.bin")});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto doc = parse_json(read_text(dir.file("state.json")));
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(number_at(*doc, {"settings", "battery"}), n);

        const auto lcd =
            dump_values(read_bytes(dir.file("lcd.bin")).value_or(std::vector<std::uint8_t>{}));
        ASSERT_EQ(lcd.size(), 320u * 240u);
        // The same text drawn on a blank LCD in this process.
        lcd_frame = LcdFrame{};
        draw_text(X0, Y0, states[n].colour, TEXT_NORMAL, states[n].text);
        std::vector<std::uint16_t> area;
        for (int y = Y0; y <= Y1; ++y) {
            for (int x = X0; x <= X1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * 320 + x);
                EXPECT_EQ(lcd[i], lcd_frame.px[i]) << "battery " << n << " at " << x << "," << y;
                area.push_back(lcd[i]);
            }
        }
        for (std::size_t k = 0; k < areas.size(); ++k) {
            EXPECT_NE(areas[k], area) << "battery " << n << " looks like " << k;
        }
        areas.push_back(area);
    }
}

// Every kind through the runner: the trigger point of the first search and a measurement in
// HOLD, worked out from the waveform by hand at the default 0.5V/Div and 500uS/Div. The
// trigger band 72..88 rows is samples <= 1163 to arm and >= 1439 to fire; the measurement
// band arms below 1163 and counts above 1421, from sample 0.
TEST(SignalOption, EveryKindTriggersAndMeasuresAsWorkedOut) {
    const struct {
        const char* source;
        const char* keys;  // measurement item, the measurement, HOLD, passes to draw it
        int trig_pos;
        const char* number;
        const char* unit;
    } cases[] = {
        // Rises 40 a sample from 1000 over 50 samples and falls back: arms at 196, fires at
        // 211 (1440); crossings at 11 + 100k up to 4011, 40 periods over 4000 samples.
        {"triangle:period=100,min=1000,max=3000", "RIGHT PLUS P 12", 211, " 2.00", "mS"},
        // At 150 the sine is at 315 degrees (939) and arms; it fires at 342 degrees (1536).
        // Crossings at 75 + 80k up to 4075: 50 periods over 4000 samples.
        {"sine:period=80,min=500,max=3500", "RIGHT P 12", 156, " 625 ", "Hz"},
        // 100 samples at 3500, 100 at 500: arms at 150, fires at 200; crossings at 200 +
        // 200k up to 4000, 19 periods over 3800 samples, half of them above ground.
        {"square:period=200,min=500,max=3500", "RIGHT P 12", 200, " 250 ", "Hz"},
        {"square:period=200,min=500,max=3500", "RIGHT PLUS PLUS P 12", 200, " 50.0", "% "},
        {"square:period=200,duty=25,min=500,max=3500", "RIGHT PLUS PLUS P 12", 200, " 25.0", "% "},
        // 0..4095 over 250 samples (sample p is (4095 p + 124) / 249): armed at 250 by 0,
        // fires at 338 (1447); crossings at 87 + 250k (1431) up to 4087, 16 periods.
        {"sawtooth:period=250,min=0,max=4095", "RIGHT PLUS P 12", 338, " 5.00", "mS"},
        // Never crosses: the search runs out, and AUTO draws the untriggered window from 150.
        // DC.Vavg: (1014 * 2500 >> 14) = 154 rows, 44 above Y.POS.
        {"dc:level=2500", "RIGHT MINUS P 12", 150, " 880 ", "mV"},
    };
    for (const auto& c : cases) {
        const auto doc = state_after({"--signal", c.source, "--keys", c.keys});
        ASSERT_TRUE(doc.has_value()) << c.source;
        EXPECT_EQ(number_at(*doc, {"settings", "hold"}), 1) << c.source;
        EXPECT_EQ(number_at(*doc, {"acquisition", "trig_pos"}), c.trig_pos) << c.source;
        EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "number"}), c.number) << c.source;
        EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "unit"}), c.unit) << c.source;
        EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "name"}), "") << c.source;
    }
}

// Noise cannot be worked out by hand: the expectation comes from the generator's samples
// (tested on their own) and the trigger and peak-to-peak rules.
TEST(SignalOption, NoiseTriggersAndMeasuresFromItsSamples) {
    SignalSource src;
    ASSERT_FALSE(parse_signal_option("noise:seed=7,min=1000,max=3000", src).has_value());
    std::array<std::uint16_t, SAMPLE_COUNT> s{};
    signal_fill(src, s);
    int trig_pos = 3796;
    bool armed = false;
    for (int i = 150; i < 3796; ++i) {
        const int row = s[i] * 1014 >> 14;
        if (!armed && row < 72) armed = true;
        if (armed && row > 88) {
            trig_pos = i;
            break;
        }
    }
    std::uint16_t lo = 65535, hi = 0;
    for (const std::uint16_t v : s) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    ASSERT_GE(lo, 1000);
    ASSERT_LE(hi, 3000);
    const std::int64_t uv = static_cast<std::int64_t>((hi - lo) * 1014 >> 14) * 20000;
    NumText expected;
    format_eng(uv, expected);

    const auto doc = state_after(
        {"--signal", "noise:seed=7,min=1000,max=3000", "--keys", "RIGHT PLUS PLUS PLUS P 12"});
    ASSERT_TRUE(doc.has_value());
    EXPECT_LT(trig_pos, 3796);  // the noise does cross the band
    EXPECT_EQ(number_at(*doc, {"acquisition", "trig_pos"}), trig_pos);
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "number"}), expected.text);
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "unit"}), "V ");
    EXPECT_EQ(text_at(*doc, {"signal", "kind"}), "noise");
    EXPECT_EQ(number_at(*doc, {"signal", "seed"}), 7);
}

// A file of 100 values (30 at 3000, 70 at 1000) in every allowed layout, repeated over the
// memory: it arms at 150, fires at 200, and the duty cycle is 30 %.
TEST(SignalOption, FileSourceTriggersAndMeasures) {
    const ScratchDir dir;
    {
        std::ofstream f(dir.file("wave.txt"));
        f << "# 30 high, 70 low\n";
        for (int i = 0; i < 30; ++i) f << "3000" << (i % 3 == 0 ? ",\n" : " ");
        f << "\n   # then low, after an indented comment\n";
        for (int i = 0; i < 70; ++i) f << "1000" << (i % 2 == 0 ? ", " : "\n");
    }
    const auto doc =
        state_after({"--signal", "file:" + dir.file("wave.txt"), "--keys", "RIGHT PLUS PLUS P 12"});
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(number_at(*doc, {"acquisition", "trig_pos"}), 200);
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "number"}), " 30.0");
    EXPECT_EQ(text_at(*doc, {"readouts", "measurement", "unit"}), "% ");
    EXPECT_EQ(text_at(*doc, {"signal", "kind"}), "table");
    EXPECT_EQ(number_at(*doc, {"signal", "count"}), 100);
}

// Without --signal the sample memory holds the built-in triangle: the same frame as an
// explicit triangle with its defaults.
TEST(SignalOption, DefaultIsTheBuiltInTriangle) {
    const ScratchDir dir;
    for (const char* name : {"plain", "explicit"}) {
        std::vector<std::string> args = {"--headless",
                                         "--clock",
                                         CLOCK,
                                         "--passes",
                                         "37",
                                         "--lcd-dump",
                                         dir.file(std::string(name) + ".bin")};
        if (std::string(name) == "explicit") {
            args.insert(args.end(), {"--signal", "triangle:period=120,min=740,max=3140,phase=0"});
        }
        ASSERT_EQ(run_sim(args).status, 0);
    }
    const auto plain = read_bytes(dir.file("plain.bin"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain, read_bytes(dir.file("explicit.bin")));
}

// A bad --signal or --battery: status 2, one line, nothing run and no file written.
TEST(SignalOption, BadSignalsAndBatteriesExitTwoInOneLineAndWriteNothing) {
    const ScratchDir dir;
    {
        std::ofstream bad(dir.file("bad.txt"));
        bad << "# fine\n100 200\n300 4096\n";
    }
    {
        std::ofstream empty(dir.file("empty.txt"));
        empty << "# only a comment\n";
    }
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--signal", "square:duty=100"}, "out of range"},
        {{"--signal", "wobble"}, "unknown signal kind 'wobble'"},
        {{"--signal", "sine:colour=3"}, "'colour'"},
        {{"--signal", "dc:period=9"}, "does not belong to dc"},
        {{"--signal", "sine:min=3000,max=1000"}, "above max"},
        {{"--signal", ""}, "empty --signal value"},
        {{"--signal", "file:" + dir.file("missing.txt")}, "cannot read"},
        {{"--signal", "file:" + dir.file("bad.txt")}, "line 3"},
        {{"--signal", "file:" + dir.file("empty.txt")}, "no sample values"},
        {{"--battery", "5"}, "'5' for --battery"},
        {{"--battery", "-1"}, "'-1' for --battery"},
        {{"--battery", "USB"}, "'USB' for --battery"},
        {{"--battery="}, "'' for --battery"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--screenshot", dir.file("screen.png"),
                                         "--state-json", dir.file("state.json")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(refused(run_sim(args), c.says, dir, before)) << what;
    }
}

// The window checks its command line before it looks for a display: the same errors.
TEST(SignalOption, TheWindowRejectsABadSignalOrBatteryBeforeOpening) {
    if (run_sim({"--help"}).status != 0) GTEST_SKIP() << "this build has no desktop window";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--signal", "sine:duty=20"},
          std::vector<std::string>{"--battery", "7"}}) {
        EXPECT_TRUE(refused(run_sim(args))) << args[0];
    }
}

TEST(StateJsonCli, HelpDocumentsTheNewOptions) {
    const SimResult r = run_sim({"--headless", "--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* text :
         {"--signal SPEC", "--battery N", "--state-json FILE", "file:PATH", "hr7413:state"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

}  // namespace
