// Numbers as an engineer types them: plain (1000, 0.25), scientific (1e3, 2.5E-3) or with an
// SI prefix letter (1k, 2.5M, 100m, 10u, 5n, 1p, 1G); and decimal numbers written back in the
// shortest text that reads as the same double. Both independent of the C locale, and of
// floating-point <charconv>, which not every standard library a host is built with has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum SiRead : std::uint8_t {
    SI_NUMBER,        // a finite value
    SI_NOT_A_NUMBER,  // not written as a number
    SI_OUT_OF_RANGE,  // written as one, but beyond what a double holds (1e999, 1e308G)
};

// What text is, and its value when it is SI_NUMBER (value is left alone otherwise).
SiRead read_si_number(std::string_view text, double& value);

// The finite value of text, or none. The prefix is one letter after the number: p n u m k M G
// (m milli, M mega); nothing may follow it.
std::optional<double> parse_si_number(std::string_view text);

// The value of text written as [sign] digits [point digits] [e [sign] digits], point being the
// decimal point, where one rounding gives it: at most 19 digits whose whole is at most 2^53,
// times or over a power of ten to 10^22, both exact doubles, so the result is the correctly
// rounded one the general reader gives. None for anything else (more digits, a larger power, a
// prefix, any other character), which that reader then takes. A recording's numbers are
// nearly all of this kind, and read so without a stream each.
std::optional<double> exact_decimal(std::string_view text, char point = '.');

// The shortest decimal text that parse_si_number reads back as v: plain digits from 1e-7 to
// 1e21 ("1000", "0.0033"), scientific beyond ("1e-09"). v must be finite.
std::string shortest_decimal(double v);
