// The window's title in the user's language: the device's own Chinese title under a Chinese
// language, the same words in English for every other, from a small table of translations.
#pragma once

#include <string_view>

// The title for a language tag as the system gives it ("zh_CN.UTF-8", "de_DE", "en-US",
// "C"); UTF-8. An empty or unknown language gets the English title.
std::string_view window_title(std::string_view language);

// The language messages are shown in, as POSIX chooses it: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty; empty when none is.
std::string_view posix_message_language();
