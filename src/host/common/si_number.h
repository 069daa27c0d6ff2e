// Numbers as an engineer types them: plain (1000, 0.25), scientific (1e3, 2.5E-3) or with an
// SI prefix letter (1k, 2.5M, 100m, 10u, 5n, 1p, 1G).
#pragma once

#include <optional>
#include <string_view>

// The finite value of text, or none. The prefix is one letter after the number: p n u m k M G
// (m milli, M mega); nothing may follow it.
std::optional<double> parse_si_number(std::string_view text);
