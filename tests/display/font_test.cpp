/*
 * Checks the font table glyph by glyph, treating each glyph as eight column words whose bits from
 * 2 upwards are the cell rows, row 0 lowest. The pieces in kSpecials are compared word for word,
 * while the other glyphs are held only to general rules: not blank, no two alike, last column
 * empty, letters and digits on a common baseline. The row helpers read bits 2 to 15 only, so a
 * separate test covers the two low bits.
 */
#include "display/font.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The index is not checked, so code must lie in FONT_FIRST..FONT_LAST.
const Glyph& glyph(int code) {
    return font_glyphs[code - FONT_FIRST];
}

// Lowest and highest lit cell row of a glyph, or -1 when it is blank.
int lowest_row(const Glyph& g) {
    for (int k = 0; k < 14; ++k) {
        for (std::uint16_t w : g) {
            // Row k sits in bit 2 + k, so 14 rows fill the word. A glyph whose lowest lit bit is
            // 4, as in 0x3FF0, gives row 2; its top bit 13 gives row 11 in highest_row.
            if ((w >> (2 + k)) & 1) return k;
        }
    }
    return -1;
}
int highest_row(const Glyph& g) {
    for (int k = 13; k >= 0; --k) {
        for (std::uint16_t w : g) {
            if ((w >> (2 + k)) & 1) return k;
        }
    }
    return -1;
}

struct Special {
    int code;
    Glyph words;
};

// The box, delta, cross, slope, battery and blank pieces, column by column.
constexpr Special kSpecials[] = {
    {0x22, {0x0000, 0x0000, 0x0000, 0x001C, 0x0020, 0x0040, 0x0040, 0x0040}},  // box top-left
    {0x23, {0x0040, 0x0040, 0x0020, 0x001C, 0x0000, 0x0000, 0x0000, 0x0000}},  // box top-right
    {0x24, {0x0000, 0x0000, 0x0000, 0xE000, 0x1000, 0x0800, 0x0800, 0x0800}},  // box bottom-left
    {0x26, {0x0800, 0x0800, 0x1000, 0xE000, 0x0000, 0x0000, 0x0000, 0x0000}},  // box bottom-right
    {0x2C, {0x0000, 0x0000, 0x0000, 0xFFFC, 0x0000, 0x0000, 0x0000, 0x0000}},  // box left edge
    {0x3B, {0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040, 0x0040}},  // box top edge
    {0x5C, {0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800, 0x0800}},  // box bottom edge
    {0x5D,
     {0x0000, 0x0000, 0x0000, 0xFC7C, 0x0280, 0x0280, 0x0100,
      0x0100}},  // box right edge with pointer
    {0x5B, {0x0010, 0x0030, 0x0050, 0x0190, 0x0310, 0x0C10, 0x3FF0, 0x0000}},  // delta
    {0x2A, {0x0000, 0x18C0, 0x0D80, 0x0700, 0x0700, 0x0D80, 0x18C0, 0x0000}},  // cross
    {0x5E, {0x0200, 0x0400, 0x0C00, 0x1FF0, 0x3FF0, 0x0C00, 0x0400, 0x0200}},  // rising slope
    {0x5F, {0x0100, 0x0080, 0x00C0, 0x3FE0, 0x3FF0, 0x00C0, 0x0080, 0x0100}},  // falling slope
    {0x7E,
     {0x0780, 0x0480, 0x3CF0, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010}},  // battery left, empty
    {0x7B, {0x0780, 0x0480, 0x3CF0, 0x2010, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0}},  // battery left, full
    {0x60,
     {0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010}},  // battery middle, empty
    {0x7C,
     {0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0}},  // battery middle, full
    {0x27,
     {0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x2010, 0x3FF0, 0x0000}},  // battery right, empty
    {0x7D,
     {0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2FD0, 0x2010, 0x3FF0, 0x0000}},  // battery right, full
    {0x7F, {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},  // blank
    {0x80, {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},  // blank
};

// Listing a code in kSpecials also exempts it from the ordinary-glyph rules, which blanks and
// edge-to-edge box pieces could not meet.
bool is_special(int code) {
    for (const Special& s : kSpecials) {
        if (s.code == code) return true;
    }
    return false;
}

TEST(Font, SpecialPiecesHaveTheirFixedColumnWords) {
    for (const Special& s : kSpecials) {
        EXPECT_EQ(glyph(s.code), s.words) << std::hex << "code 0x" << s.code;
    }
}

TEST(Font, NoGlyphUsesTheTwoLowBits) {
    for (int code = FONT_FIRST; code <= FONT_LAST; ++code) {
        for (std::uint16_t w : glyph(code)) EXPECT_EQ(w & 3, 0) << std::hex << code;
    }
}

TEST(Font, OrdinaryGlyphsAreDrawnDistinctAndLeaveColumnSevenBlank) {
    for (int code = FONT_FIRST; code <= FONT_LAST; ++code) {
        if (is_special(code)) continue;
        SCOPED_TRACE(::testing::Message() << "'" << static_cast<char>(code) << "'");
        EXPECT_NE(lowest_row(glyph(code)), -1) << "blank";
        EXPECT_EQ(glyph(code)[7], 0);
        // Starting below code compares each pair once and never a glyph with itself.
        for (int other = FONT_FIRST; other < code; ++other) {
            if (!is_special(other)) {
                EXPECT_NE(glyph(code), glyph(other)) << char(other);
            }
        }
    }
}

TEST(Font, CapitalsAndDigitsStandOnRowTwoAndReachRowEleven) {
    constexpr const char* kUpright = "ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789";
    for (const char* p = kUpright; *p; ++p) {
        EXPECT_EQ(lowest_row(glyph(*p)), 2) << *p;
        EXPECT_EQ(highest_row(glyph(*p)), 11) << *p;
    }
    // Q is left out of kUpright because its tail drops below row 2; only its top is held to the
    // common height.
    EXPECT_EQ(highest_row(glyph('Q')), 11);
}

TEST(Font, OnlyDescendersReachBelowTheBaseline) {
    constexpr const char* kDescenders = "gjpqyQ";
    for (int code = 'A'; code <= 'z'; ++code) {
        // Six codes between 'Z' and 'z' are not letters; 0x5B, the delta, is one of them.
        if (!std::isalpha(code)) continue;
        const bool descends = std::strchr(kDescenders, code) != nullptr;
        EXPECT_EQ(lowest_row(glyph(code)) < 2, descends) << static_cast<char>(code);
        if (descends) {
            // A blank glyph gives -1, which would pass as below row 2, so a descender must also
            // have a lit row.
            EXPECT_GE(lowest_row(glyph(code)), 0);
        }
    }
}

}  // namespace
