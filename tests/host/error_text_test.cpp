// User text in error lines: escaped so that it cannot break the line or steer the terminal,
// and cut where it is long.
#include "host/common/text/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorText, ControlsStrayBytesAndInvisibleCodePointsAreEscaped) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text, 'quotes' and \\", "plain text, 'quotes' and \\"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0bell\x07"
                     "del\x7f",
                     13),
         "nul\\x00bell\\x07del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x88", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x88"},
        {"\xff\xfe", "\\xff\\xfe"},           // never UTF-8
        {"\xc3", "\\xc3"},                    // a sequence cut off
        {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // C1 CSI
        {"abc\xe2\x80\xae"
         "fdp.exe",
         "abc\\xe2\\x80\\xaefdp.exe"},  // right-to-left override
        {"line\xe2\x80\xa8"
         "break",
         "line\\xe2\\x80\\xa8break"},  // line separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.text, 100), c.shown) << c.shown;
        EXPECT_EQ(quoted(c.text, 100), "'" + c.shown + "'");
    }
}

TEST(ErrorText, LongTextIsCutWithinTheLimitAndNeverInsideAnEscapeOrACharacter) {
    EXPECT_EQ(printable(std::string(40, 'x')), std::string(40, 'x'));
    EXPECT_EQ(printable(std::string(41, 'x')), std::string(37, 'x') + "...");
    // The cut falls where an escape or a two-byte character would straddle the limit.
    EXPECT_EQ(printable("abcdef\x1bghijkl", 10), "abcdef...");
    EXPECT_EQ(printable("abcde\xc3\xa9ghijkl", 10), "abcde\xc3\xa9...");
    EXPECT_EQ(printable("abcdefg\xc3\xa9hijkl", 10), "abcdefg...");
    EXPECT_EQ(printable(std::string(1000, '\n'), 20), "\\n\\n\\n\\n\\n\\n\\n\\n...");
}

TEST(ErrorText, ALongPathKeepsItsStartAndItsFileName) {
    const std::string short_path = "/tmp/run/lcd.bin";
    EXPECT_EQ(quoted_path(short_path), "'" + short_path + "'");
    const std::string path = "/data/" + std::string(500, 'd') + "/frame-\n0042.png";
    const std::string shown = quoted_path(path);
    EXPECT_LE(shown.size(), PATH_SHOWN + 2);
    EXPECT_EQ(shown.rfind("'/data/ddd", 0), 0u) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("/frame-\\n0042.png'")) << shown;
    // The end starts on a character, not inside one.
    const std::string accents = "/" + std::string(150, 'a') + std::string(150, '\xc3') + "x";
    std::string wide = "/";
    for (int i = 0; i < 150; ++i) wide += "\xc3\xa9";
    const std::string shown_wide = quoted_path(wide);
    EXPECT_TRUE(shown_wide.ends_with("\xc3\xa9'")) << shown_wide;
    EXPECT_EQ(shown_wide.find("\\x"), std::string::npos) << shown_wide;
    EXPECT_NE(quoted_path(accents).find("\\xc3"), std::string::npos);
}

TEST(ErrorText, AnErrorLineIsOnePrefixedLine) {
    EXPECT_EQ(error_line("cannot write 'a': No space left on device"),
              "hr7413-sim: cannot write 'a': No space left on device\n");
    EXPECT_EQ(error_line("two\nlines\x1b"), "hr7413-sim: two\\nlines\\x1b\n");
}

}  // namespace
