// The one reader of plain decimal numbers on the command line and in signal specs and files:
// ASCII digits only, no sign, no blanks.
#pragma once

#include <cstdint>
#include <string_view>

// Every value above this reads as this one, so an overlong number is out of any range instead
// of wrapping around.
inline constexpr std::uint64_t DECIMAL_CAP = 10'000'000'000'000ull;

// true and the value (capped at DECIMAL_CAP) when text is one or more digits.
constexpr bool parse_digits(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        if (v < DECIMAL_CAP) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    value = v < DECIMAL_CAP ? v : DECIMAL_CAP;
    return true;
}

// Digits whose value lies within lo..hi.
constexpr bool parse_decimal(std::string_view text, std::uint64_t lo, std::uint64_t hi,
                             std::uint64_t& value) {
    std::uint64_t v = 0;
    if (!parse_digits(text, v) || v < lo || v > hi) return false;
    value = v;
    return true;
}
