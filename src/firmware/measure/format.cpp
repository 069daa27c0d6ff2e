#include "measure/format.h"

NumText num_text;

namespace {

constexpr std::array<std::uint64_t, 13> make_powers_of_ten() {
    std::array<std::uint64_t, 13> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<std::uint64_t, 13> POW10 = make_powers_of_ten();

// Anything that would round to 1,000,000,000,000 or beyond has no shape and no unit; it is
// shown as the largest value that has one, which rounds to 999 of the top unit group.
constexpr std::uint64_t LARGEST_SHOWN = 999'499'999'999ULL;
constexpr std::uint64_t CLAMPED = 999'000'000'000ULL;

// Decimal digits of m minus one; m is 1..999,999,999,999.
int digit_index(std::uint64_t m) {
    int n = 0;
    while (n < 11 && m >= POW10[n + 1]) ++n;
    return n;
}

}  // namespace

void format_eng(std::int64_t value, NumText& out) {
    out.length = 5;
    if (value == 0) {
        out.unit_group = 0;
        const char zero[6] = " 0.00";
        for (int i = 0; i < 6; ++i) out.text[i] = zero[i];
        return;
    }

    // Negated as unsigned, so that INT64_MIN has a magnitude too.
    std::uint64_t m =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (m > LARGEST_SHOWN) m = CLAMPED;

    int n = digit_index(m);
    if (n >= 3) {
        m += 5 * POW10[n - 3];
        n = digit_index(m);
    }
    out.unit_group = static_cast<std::int8_t>(n / 3);

    // The three leading digits (fewer below 100), high first.
    const std::uint64_t lead = n >= 2 ? m / POW10[n - 2] : m;
    const int shown_digits = n >= 2 ? 3 : n + 1;
    char digits[3] = {};
    std::uint64_t rest = lead;
    for (int i = shown_digits - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }

    // Below 1,000 no decimal point; above, the point follows the first or second digit.
    const int point_after = n < 3 ? 0 : (n % 3 == 0 ? 1 : (n % 3 == 1 ? 2 : 0));

    int pos = 0;
    out.text[pos++] = value < 0 ? '-' : ' ';
    for (int i = 0; i < shown_digits; ++i) {
        out.text[pos++] = digits[i];
        if (i + 1 == point_after) out.text[pos++] = '.';
    }
    while (pos < 5) out.text[pos++] = ' ';
    out.text[5] = '\0';
}
