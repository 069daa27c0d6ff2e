/*
 * Checks the choice of the window's title in its two steps: posix_message_language picks one
 * language name out of three environment variables, and window_title turns such a name into one of
 * two titles. The second test rewrites the process's environment and restores it at the end.
 */
#include "host/common/workbench/window_title.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/common/workbench/window_layout.h"

namespace {

constexpr std::string_view ENGLISH = "HR7413 pocket oscilloscope - interface evaluation demo V1.01";

// Only the language part decides, in either case: it ends at "_", "-", "@" or the end of the name,
// so "zhx_YY" is not Chinese.
TEST(WindowTitle, ChineseUnderAnyChineseLanguageAndEnglishForEveryOther) {
    const struct {
        const char* language;
        std::string_view title;
    } cases[] = {
        {"zh_CN.UTF-8", WINDOW_TITLE},
        {"zh_TW", WINDOW_TITLE},
        {"ZH-hans", WINDOW_TITLE},
        {"zh", WINDOW_TITLE},
        {"zh@pinyin", WINDOW_TITLE},
        {"en_GB.UTF-8", ENGLISH},
        {"de_DE", ENGLISH},
        {"C", ENGLISH},
        {"POSIX", ENGLISH},
        {"", ENGLISH},
        {"zhx_YY", ENGLISH},
    };
    for (const auto& c : cases) EXPECT_EQ(window_title(c.language), c.title) << c.language;
}

TEST(WindowTitle, TheLanguageIsLcAllThenLcMessagesThenLang) {
    // An empty variable is passed over like an unset one: in the second row LC_MESSAGES decides.
    const struct {
        const char* lc_all;  // nullptr: unset
        const char* lc_messages;
        const char* lang;
        const char* chosen;
    } cases[] = {
        {"zh_CN.UTF-8", "de_DE", "fr_FR", "zh_CN.UTF-8"},
        {"", "de_DE", "fr_FR", "de_DE"},
        {nullptr, nullptr, "fr_FR", "fr_FR"},
        {nullptr, "", "", ""},
    };
    std::string saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Keeps unset apart from empty, which saved alone could not.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    for (const auto& c : cases) {
        const char* values[3] = {c.lc_all, c.lc_messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
        }
        EXPECT_EQ(posix_message_language(), c.chosen);
    }
    for (int i = 0; i < 3; ++i) {
        had[i] ? ::setenv(names[i], saved[i].c_str(), 1) : ::unsetenv(names[i]);
    }
}

}  // namespace
