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
        if (j > exponent_start) i = j;
    }
    return i;
}

double classic_read(std::string_view text) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double v = NAN;
    in >> v;
    return in.fail() ? NAN : v;
}

std::string classic_write(double v, int precision, bool fixed) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << (fixed ? std::fixed : std::scientific) << std::setprecision(precision) << v;
    return out.str();
}

}  // namespace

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
    double v = classic_read(number);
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
    for (int digits = 1; digits <= 17; ++digits) {
        const std::string sci = classic_write(v, digits - 1, false);
        if (classic_read(sci) != v) continue;
        const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
        if (exponent < -7 || exponent >= 21) return sci;
        return classic_write(v, std::max(0, digits - 1 - exponent), true);
    }
    return classic_write(v, 16, false);
}
