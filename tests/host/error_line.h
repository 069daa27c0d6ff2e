// An error text for the user as the command-line parsers give it back: it names what is
// wrong and fits on one line. Header-only, for the runner's and the window's tests alike.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Success when error contains says and no line break.
inline testing::AssertionResult says_in_one_line(const std::string& error, std::string_view says) {
    const bool names = error.find(says) != std::string::npos;
    const bool one_line = error.find('\n') == std::string::npos;
    if (names && one_line) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!names) failure << "does not say '" << says << "'; ";
    if (!one_line) failure << "more than one line; ";
    return failure << "error: \"" << error << '"';
}
