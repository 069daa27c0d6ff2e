/*
 * Cuts a locale tag, such as one taken from the environment, down to its language and looks that
 * up in a fixed table of titles.
 */
#include "host/common/workbench/window_title.h"

#include <array>
#include <cstdlib>

#include "host/common/workbench/window_layout.h"

namespace {

struct TitleTranslation {
    std::string_view language;  // the language part of a tag, before '_', '-', '.' or '@'
    std::string_view title;
};

// The first row is the fallback.
constexpr std::array<TitleTranslation, 2> TITLES{{
    {"en", "HR7413 pocket oscilloscope - interface evaluation demo V1.01"},
    {"zh", WINDOW_TITLE},
}};

}  // namespace

std::string_view window_title(std::string_view language) {
    // With no separator, find_first_of gives npos and the whole tag stays, as for "C".
    language = language.substr(0, language.find_first_of("_-.@"));
    for (const TitleTranslation& row : TITLES) {
        if (row.language.size() != language.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < language.size(); ++i) {
            // Bit 0x20 lowers ASCII capitals, so "ZH" matches; only the tag is folded, so table
            // languages must be lowercase.
            same = same && (language[i] | 0x20) == row.language[i];
        }
        if (same) return row.title;
    }
    return TITLES[0].title;
}

std::string_view posix_message_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
            // The view points into the environment's own string: changing the variable can
            // invalidate it.
            return value;
        }
    }
    return {};
}
