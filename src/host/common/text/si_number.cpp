/*
 * Turns text into doubles and doubles back into text. read_si_number first measures the numeric
 * start of the text, then accepts at most one prefix letter after it; the number itself goes
 * through exact_decimal where integer arithmetic and one rounding suffice, and through a string
 * stream otherwise. shortest_decimal runs the other way, writing and rereading with the same
 * classic-locale helpers until the value survives the trip.
 */
#include "host/common/text/si_number.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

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

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the number at the start of text: sign, digits with at most one point (a
// digit on either side), and an optional exponent; 0 when there is none.
std::size_t number_length(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponent_start = j;
        while (j < text.size() && digit(text[j])) ++j;
        // An exponent counts only with a digit after it. For "1e" the length stays 1, and the
        // leftover "e" matches no prefix, so read_si_number refuses the text.
        if (j > exponent_start) i = j;
    }
    return i;
}

// The powers of ten that a double holds exactly.
constexpr std::array<double, 23> EXACT_TENS = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

double classic_read(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double v = NAN;
    in >> v;
    // On overflow the stream sets its fail bit yet can leave a finite limit in v, so failure
    // becomes NAN, which read_si_number reports as out of range.
    return in.fail() ? NAN : v;
}

std::string classic_write(double v, int precision, bool fixed) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << (fixed ? std::fixed : std::scientific) << std::setprecision(precision) << v;
    return out.str();
}

}  // namespace

std::optional<double> exact_decimal(std::string_view s, char point) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    std::uint64_t whole = 0;
    int count = 0;
    int after_point = 0;
    bool seen_point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (digit(c)) {
            // Nineteen digits stay below 10^19, which fits in 64 unsigned bits, so whole can't
            // wrap. Leading zeros count too.
            if (++count > 19) return std::nullopt;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            after_point += seen_point ? 1 : 0;
        } else if (c == point && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (count == 0) return std::nullopt;
    int exponent = 0;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            // Tested before the multiplication, the bound keeps exponent at 10009 or less, so a
            // long run of digits can't overflow the int.
            if (!digit(s[i]) || exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (s[i] - '0');
        }
        if (down) exponent = -exponent;
    }
    if (whole > (std::uint64_t{1} << 53)) return std::nullopt;
    // For "2.5E-3" whole is 25, after_point 1 and exponent -3, so tens is -4 and the result is 25
    // / 10^4 = 0.0025.
    const int tens = exponent - after_point;
    double v = static_cast<double>(whole);
    if (whole == 0) {
        // Zero at any power.
    } else if (tens >= 0 && tens < static_cast<int>(EXACT_TENS.size())) {
        v *= EXACT_TENS[static_cast<std::size_t>(tens)];
    } else if (tens < 0 && -tens < static_cast<int>(EXACT_TENS.size())) {
        // Divided, not multiplied by a negative power: 10^-4 has no exact double and would bring
        // in a second rounding.
        v /= EXACT_TENS[static_cast<std::size_t>(-tens)];
    } else {
        return std::nullopt;
    }
    return negative ? -v : v;
}

SiRead read_si_number(std::string_view text, double& value) {
    const std::size_t length = number_length(text);
    if (length == 0) return SI_NOT_A_NUMBER;
    const std::string_view rest = text.substr(length);
    const Prefix* found = nullptr;
    if (!rest.empty()) {
        if (rest.size() != 1) return SI_NOT_A_NUMBER;
        for (const Prefix& p : PREFIXES) {
            if (p.letter == rest.front()) found = &p;
        }
        if (found == nullptr) return SI_NOT_A_NUMBER;
    }
    // The stream takes no leading '+', which people do type.
    std::string_view number = text.substr(0, length);
    if (number.front() == '+') number.remove_prefix(1);
    // The text is a number by now, so a stream that fails on it found it too large.
    const std::optional<double> exact = exact_decimal(number);
    double v = exact ? *exact : classic_read(number);
    if (found != nullptr) v *= found->factor;
    if (!std::isfinite(v)) return SI_OUT_OF_RANGE;
    value = v;
    return SI_NUMBER;
}

std::optional<double> parse_si_number(std::string_view text) {
    double value = 0;
    if (read_si_number(text, value) != SI_NUMBER) return std::nullopt;
    return value;
}

std::string shortest_decimal(double v) {
    if (v == 0) return "0";
    // Seventeen significant digits are enough to tell any two doubles apart, so a finite v matches
    // by then at the latest.
    for (int digits = 1; digits <= 17; ++digits) {
        const std::string sci = classic_write(v, digits - 1, false);
        if (classic_read(sci) != v) continue;
        const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
        if (exponent < -7 || exponent >= 21) return sci;
        // 0.0033 first reads back as 3.3e-03: two digits and exponent -3 need 2 - 1 + 3 = 4
        // decimals. 1000 matches as 1e+03, where the count would be -3 and is held at 0.
        return classic_write(v, std::max(0, digits - 1 - exponent), true);
    }
    return classic_write(v, 16, false);
}
