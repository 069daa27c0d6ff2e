/*
 * Tests how parse_signal_option turns the text of a --signal value into a SignalSource, or returns
 * a message and leaves the source as it was. Built-in kinds are checked from tables of texts, with
 * good results compared through Fields and bad ones by their full message. File sources are
 * written to a folder made for each test and parsed through the file: prefix; two tests then run
 * signal_fill on the result to see how the values are laid out over the sample memory.
 */
#include "host/common/options/signal_option.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The settings of a source without its table and count, which the tests check directly.
struct Fields {
    std::uint8_t kind;
    std::uint16_t period, min, max, phase;
    std::uint8_t duty;
    std::uint32_t seed;
    std::uint16_t level;
};

// The values are matched to Fields by position. Five of them share one type, so a swapped pair
// would compile and compare the wrong settings.
Fields fields_of(const SignalSource& s) {
    return {s.kind, s.period, s.min, s.max, s.phase, s.duty, s.seed, s.level};
}

// A field added to Fields must be added here as well, or the tests would ignore it.
bool operator==(const Fields& a, const Fields& b) {
    return a.kind == b.kind && a.period == b.period && a.min == b.min && a.max == b.max &&
           a.phase == b.phase && a.duty == b.duty && a.seed == b.seed && a.level == b.level;
}

// kind and duty are single bytes and would print as characters without the conversion to int.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "kind " << int(f.kind) << " period " << f.period << " min " << f.min << " max "
              << f.max << " phase " << f.phase << " duty " << int(f.duty) << " seed " << f.seed
              << " level " << f.level;
}

// The built-in triangle's fields with the given changes.
Fields builtin(std::uint8_t kind) {
    // The defaults are taken from SignalSource itself, so the expected values follow them and a
    // case states only what its text changes.
    SignalSource s{};
    Fields f = fields_of(s);
    f.kind = kind;
    return f;
}

TEST(SignalOption, GoodSourcesGiveTheirFields) {
    struct Good {
        const char* source;
        Fields want;
    };
    // Takes the fields by value, changes that copy and returns it, so an expected value can be
    // built inside the table.
    auto with = [](Fields f, auto change) {
        change(f);
        return f;
    };
    // Parameters a text leaves out must come back as their defaults. Order is free, as in phase
    // before period, and leading zeroes do not change the base: 0080 is 80.
    const std::vector<Good> cases = {
        {"triangle", builtin(SIGNAL_TRIANGLE)},
        {"sine:period=80,min=500,max=3500",
         with(builtin(SIGNAL_SINE), [](Fields& f) { f.period = 80, f.min = 500, f.max = 3500; })},
        {"square:period=200,duty=25",
         with(builtin(SIGNAL_SQUARE), [](Fields& f) { f.period = 200, f.duty = 25; })},
        {"noise:seed=7,min=1000,max=3000",
         with(builtin(SIGNAL_NOISE), [](Fields& f) { f.seed = 7, f.min = 1000, f.max = 3000; })},
        {"sawtooth:phase=4095,period=4096",
         with(builtin(SIGNAL_SAWTOOTH), [](Fields& f) { f.phase = 4095, f.period = 4096; })},
        {"dc:level=0", with(builtin(SIGNAL_DC), [](Fields& f) { f.level = 0; })},
        {"noise:seed=4294967295",
         with(builtin(SIGNAL_NOISE), [](Fields& f) { f.seed = 4294967295u; })},
        // the edges of every range, and min equal to max
        {"square:period=2,duty=99,min=4095,max=4095",
         with(builtin(SIGNAL_SQUARE),
              [](Fields& f) { f.period = 2, f.duty = 99, f.min = 4095, f.max = 4095; })},
        {"triangle:period=0080,min=0",
         with(builtin(SIGNAL_TRIANGLE), [](Fields& f) { f.period = 80, f.min = 0; })},
    };
    for (const Good& c : cases) {
        SignalSource out{};
        out.period = 9;  // every field comes from the text and its defaults, not from before
        const auto err = parse_signal_option(c.source, out);
        // An empty optional means success; value_or lets the failure text be built whether or not
        // there is a message.
        EXPECT_FALSE(err) << c.source << ": " << err.value_or("");
        EXPECT_EQ(fields_of(out), c.want) << c.source;
        // Only file sources fill the table, so a built-in kind leaves its count at 0.
        EXPECT_EQ(out.count, 0) << c.source;
    }
}

TEST(SignalOption, EveryErrorSaysWhatIsWrongAndLeavesTheSourceAlone) {
    struct Bad {
        const char* source;
        const char* message;
    };
    // Some cases fix less obvious rules. A seed of 4294967296 is one above the 32-bit maximum and
    // must not wrap to 0, and a number of 23 digits is still out of range, not "not a number". A
    // lone min or max is checked against the default of the other, so min=3500 fails against 3140.
    // The line break in the last value must appear as the two characters \n, which keeps the
    // message on one line.
    const std::vector<Bad> cases = {
        {"", "empty --signal value"},
        {"cosine:period=80",
         "unknown signal kind 'cosine' (triangle, sine, square, sawtooth, dc, noise or file:PATH)"},
        {"Sine",
         "unknown signal kind 'Sine' (triangle, sine, square, sawtooth, dc, noise or "
         "file:PATH)"},
        {"sine:", "no signal parameters after 'sine:'"},
        {"sine:period=80,", "empty signal parameter (two commas or a comma at an end)"},
        {"sine:period=80,,min=1", "empty signal parameter (two commas or a comma at an end)"},
        {"sine:freq=100",
         "unknown signal parameter 'freq' (period, min, max, phase, duty, seed, level)"},
        {"sine: period=80",
         "unknown signal parameter ' period' (period, min, max, phase, duty, seed, level)"},
        {"sine:duty=30",
         "signal parameter 'duty' does not belong to sine (period, min, max, phase)"},
        {"dc:period=100", "signal parameter 'period' does not belong to dc (level)"},
        {"noise:period=100",
         "signal parameter 'period' does not belong to noise (min, max, phase, seed)"},
        {"triangle:level=5",
         "signal parameter 'level' does not belong to triangle (period, min, max, phase)"},
        {"sine:period=80,period=90", "signal parameter 'period' is given twice"},
        {"sine:period", "signal parameter 'period' needs a value (period=N)"},
        {"sine:period=", "signal parameter period='' is not a number"},
        {"sine:period=8O", "signal parameter period='8O' is not a number"},
        {"sine:min=-5", "signal parameter min='-5' is not a number"},
        {"sine:period=+80", "signal parameter period='+80' is not a number"},
        {"sine:period=1", "signal parameter period=1 is out of range 2..4096"},
        {"sine:period=4097", "signal parameter period=4097 is out of range 2..4096"},
        {"sine:max=4096", "signal parameter max=4096 is out of range 0..4095"},
        {"sine:phase=4096", "signal parameter phase=4096 is out of range 0..4095"},
        {"square:duty=0", "signal parameter duty=0 is out of range 1..99"},
        {"square:duty=100", "signal parameter duty=100 is out of range 1..99"},
        {"dc:level=4096", "signal parameter level=4096 is out of range 0..4095"},
        {"noise:seed=4294967296", "signal parameter seed=4294967296 is out of range 0..4294967295"},
        {"noise:seed=99999999999999999999999",
         "signal parameter seed=99999999999999999999999 is out of range 0..4294967295"},
        {"sine:min=3000,max=1000", "signal min 3000 is above max 1000"},
        {"noise:min=3500", "signal min 3500 is above max 3140 (the default max)"},
        {"noise:max=500", "signal min 740 is above max 500 (the default min)"},
        {"file:", "signal file:PATH needs a path"},
        {"file", "signal file:PATH needs a path"},
        {"sine:period=8\n0", "signal parameter period='8\\n0' is not a number"},
    };
    for (const Bad& c : cases) {
        SignalSource out{};
        // Marks the source before parsing. A parser that stored settings as it read them would
        // change these marks, for instance the kind in sine:max=4096.
        out.kind = SIGNAL_DC;
        out.level = 1234;
        const auto err = parse_signal_option(c.source, out);
        // Stops the test here, because the next line reads the message, which does not exist if
        // the text was accepted.
        ASSERT_TRUE(err) << c.source;
        EXPECT_EQ(*err, c.message) << c.source;
        EXPECT_EQ(out.kind, SIGNAL_DC) << c.source;
        EXPECT_EQ(out.level, 1234) << c.source;
    }
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder and file names
// cannot clash.
class SignalFileTest : public ::testing::Test {
   protected:
    void SetUp() override {
        // The name is appended directly, which relies on TempDir ending in a path separator.
        std::string pattern = ::testing::TempDir() + "signal_option_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps line ends and sizes exactly as given. The temporary stream closes at the
    // end of its statement, so the text has been flushed before the path is returned.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(SignalFileTest, ReadsValuesAcrossSeparatorsAndCommentsAndRepeatsThem) {
    // Mixes the accepted separators: commas with and without spaces, a tab, CR LF, a comma at a
    // line's end and a last line without a line break. The numbers in the first comment must not
    // be read as samples.
    const std::string path = write("ramp.txt",
                                   "# a comment line, with commas: 1, 2, 3\n"
                                   "100\n"
                                   "\n"
                                   "  # an indented comment\n"
                                   "200,300 , 400\t500\r\n"
                                   "   600  ,\n"
                                   "0, 4095");
    SignalSource out{};
    const auto err = parse_signal_option("file:" + path, out);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(out.kind, SIGNAL_TABLE);
    // The slice below takes eight entries, so the count has to be right first.
    ASSERT_EQ(out.count, 8);
    const std::vector<int> want = {100, 200, 300, 400, 500, 600, 0, 4095};
    EXPECT_EQ(std::vector<int>(out.table.begin(), out.table.begin() + 8), want);

    std::array<std::uint16_t, SAMPLE_COUNT> s{};
    signal_fill(out, s);
    // The eight values repeat from the start: sample 8 is 100 again, and sample 15 is 4095.
    for (int i = 0; i < SAMPLE_COUNT; ++i) ASSERT_EQ(s[i], want[i % 8]) << i;
}

TEST_F(SignalFileTest, AFullFileFillsTheMemoryOnceAndThePathIsTakenLiterally) {
    std::string text;
    // Each value equals its own index, so a lost, repeated or shifted sample shows up at once in
    // the last loop. Sixteen values go on a line.
    for (int i = 0; i < SAMPLE_COUNT; ++i) text += std::to_string(i) + (i % 16 == 15 ? "\n" : " ");
    // commas, spaces and a tilde in the name are part of the path, not parameters
    const std::string path = write("~a b,period=80.txt", text);
    SignalSource out{};
    const auto err = parse_signal_option("file:" + path, out);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(out.count, SAMPLE_COUNT);
    std::array<std::uint16_t, SAMPLE_COUNT> s{};
    signal_fill(out, s);
    for (int i = 0; i < SAMPLE_COUNT; ++i) ASSERT_EQ(s[i], i);
}

TEST_F(SignalFileTest, BadFilesNameThePathAndTheLine) {
    std::string too_many;
    for (int i = 0; i < SAMPLE_COUNT; ++i) too_many += "7\n";
    too_many += "# still fine\n8\n";
    struct BadFile {
        const char* name;
        std::string text;
        std::string message;  // after "signal file '<path>'"
    };
    // Whole numbers outside the range, -1 among them, get a different message from text that is no
    // whole number, such as 1.5. A # opens a comment only as the first thing on a line, so after a
    // value it is an error. Blank and comment lines count towards the line number.
    const std::vector<BadFile> cases = {
        {"word.txt", "100\n200\nabc\n", " line 3: 'abc' is not a sample value (0..4095)"},
        {"high.txt", "# header\n1, 2, 4096\n",
         " line 2: sample value '4096' is out of range 0..4095"},
        {"negative.txt", "5\n-1\n", " line 2: sample value '-1' is out of range 0..4095"},
        {"decimal.txt", "1.5\n", " line 1: '1.5' is not a sample value (0..4095)"},
        {"late_hash.txt", "10 # ten\n", " line 1: '#' is not a sample value (0..4095)"},
        {"semicolon.txt", "1;2\n", " line 1: '1;2' is not a sample value (0..4095)"},
        {"too_many.txt", too_many, " line 4098: more than 4096 sample values"},
        {"empty.txt", "", " holds no sample values"},
        {"comments.txt", "# nothing\n\n  \n#\n", " holds no sample values"},
    };
    for (const BadFile& c : cases) {
        const std::string path = write(c.name, c.text);
        SignalSource out{};
        const auto err = parse_signal_option("file:" + path, out);
        ASSERT_TRUE(err) << c.name;
        EXPECT_EQ(*err, "signal file '" + path + "'" + c.message) << c.name;
        // Still the default kind: a file that fails partway must not leave a table source behind.
        EXPECT_EQ(out.kind, SIGNAL_TRIANGLE) << c.name;
    }
}

// None of these may be read: a FIFO without a writer would wait for ever, a device never ends,
// and a huge file would take its size in memory before its first bad line was found.
TEST_F(SignalFileTest, UnreadablePathsSayWhyAtOnce) {
    const std::string folder = (dir_ / "folder").string();
    std::filesystem::create_directory(folder);
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = (dir_ / "loop").string();
    // The link names itself, so following it never reaches a file.
    std::filesystem::create_symlink("loop", loop);
    const std::string sparse = (dir_ / "sparse.txt").string();
    { std::ofstream(sparse) << "1\n"; }
    // The added space reads as zero bytes. At 1024 times the cap, the file must be turned down for
    // its size and not for its content.
    std::filesystem::resize_file(sparse, std::uintmax_t{1} << 30);  // 1 GB, no blocks
    // The only value lies just past the cap. A reader that merely stopped at the cap would report
    // a file without sample values instead of one that is too large.
    const std::string over = write("over.txt", std::string(SIGNAL_FILE_MAX_BYTES, '\n') + "1\n");
    // The number is written out here, so a change to SIGNAL_FILE_MAX_BYTES needs a change to this
    // text too.
    const std::string cap = "more than 1048576 bytes, the most it may hold";
    // The reasons for the missing file, the folder and the looping link are the system's own error
    // texts; the others are the parser's wording.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(dir_ / "missing.txt").string(), "No such file or directory"},
        {folder, "Is a directory"},
        {fifo, "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {"/dev/urandom", "not a regular file (a character device)"},
        {loop, "Too many levels of symbolic links"},
        {sparse, cap},
        {over, cap},
    };
    for (const auto& c : cases) {
        SignalSource out{};
        // An accepted path gives "" here, which shows as a plain mismatch with the expected
        // message.
        EXPECT_EQ(parse_signal_option("file:" + c.path, out).value_or(""),
                  "cannot read signal file '" + c.path + "': " + c.reason);
        EXPECT_EQ(out.kind, SIGNAL_TRIANGLE) << c.path;
    }
}

// The cap counts bytes, so a file of exactly the cap is read: room for comments and blanks.
TEST_F(SignalFileTest, AFileOfExactlyTheCapIsRead) {
    // The opening "# " is 2 bytes and the ending 4, hence the 6 taken off the cap. The value sits
    // at the very end, so it is found only if the file is read to its last bytes.
    std::string text = "# " + std::string(SIGNAL_FILE_MAX_BYTES - 6, '#') + "\n42\n";
    ASSERT_EQ(text.size(), SIGNAL_FILE_MAX_BYTES);
    SignalSource out{};
    EXPECT_EQ(parse_signal_option("file:" + write("full.txt", text), out), std::nullopt);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.table[0], 42);
}

}  // namespace
