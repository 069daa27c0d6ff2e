/*
 * Reads a whole text as one number: std::from_chars takes the longest numeric start, and whatever
 * it leaves must be exactly one letter from a small table, whose factor scales the value.
 */
#include "host/common/si_number.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

struct Prefix {
    char letter;
    double factor;
};

constexpr std::array<Prefix, 7> PREFIXES = {{
    {'p', 1e-12},
    {'n', 1e-9},
    {'u', 1e-6},
    {'m', 1e-3},
    {'k', 1e3},
    {'M', 1e6},
    {'G', 1e9},
}};

}  // namespace

std::optional<double> parse_si_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars takes no leading '+', which people do type.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || stop == text.data()) return std::nullopt;
    if (stop != end) {
        if (stop + 1 != end) return std::nullopt;
        const Prefix* found = nullptr;
        for (const Prefix& p : PREFIXES) {
            if (p.letter == *stop) found = &p;
        }
        if (found == nullptr) return std::nullopt;
        value *= found->factor;
    }
    // The factor can push a finite number over the edge, as in 1e308G, and from_chars also accepts
    // "inf" and "nan" spelled out.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}
