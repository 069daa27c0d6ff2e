// The README's table of the window's keys is the key map's: every row it must have, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "host/common/workbench/window_help.h"

namespace {

TEST(ReadmeKeys, TheWindowSectionListsEveryKeyOfTheKeyMap) {
    std::ifstream in(HR7413_README);
    ASSERT_TRUE(in) << HR7413_README;
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    std::string expected;
    for (const KeyHelp& k : window_key_help(FRONT_SDL)) {
        // A table row must stay on one line, so line breaks in the help text become spaces.
        std::string does(k.does);
        std::replace(does.begin(), does.end(), '\n', ' ');
        std::string row = "| ";
        if (!k.button.empty()) row.append("`").append(k.button).append("`");
        // Without a button the first cell stays empty and the row starts with two bars.
        row.append(k.button.empty() ? "| " : " | ").append(k.key).append(" | ").append(does);
        row.append(" |\n");
        expected += row;
    }
    // All rows are searched for as one string, so they must follow each other directly, with the
    // same spacing.
    EXPECT_NE(readme.find(expected), std::string::npos) << "the README's key table should read:\n"
                                                        << expected;
}

}  // namespace
