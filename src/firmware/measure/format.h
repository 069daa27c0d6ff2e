// Three-significant-digit engineering formatting of integer readouts, and the unit lists.
#pragma once

#include <array>
#include <cstdint>

struct NumText {
    std::int8_t unit_group = 0;  // thousands exponent of the value, 0..3
    std::int8_t length = 0;      // always 5
    char text[6] = {};           // sign, four characters, NUL
};
static_assert(sizeof(NumText) == 8);

extern NumText num_text;  // the one buffer all readouts share

inline constexpr std::array<const char*, 4> volt_units = {"uV", "mV", "V ", "kV"};
inline constexpr std::array<const char*, 4> time_units = {"nS", "uS", "mS", "S "};
inline constexpr std::array<const char*, 4> freq_units = {"Hz", "KC", "MC", "G "};

void format_eng(std::int64_t value, NumText& out);
