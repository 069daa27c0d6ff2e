// The Windows window's key map and the key list --help makes from it.
#include "host/win32/keymap.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/common/workbench/window_help.h"

namespace {

TEST(VirtualKeyMap, SixKeysByVirtualKeyCodeAndNothingElse) {
    struct Case {
        UINT virtual_key;
        KeyCode expected;
    };
    const Case cases[] = {
        {VK_SPACE, KEY_P},   {'M', KEY_M},          {VK_UP, KEY_PLUS},  {VK_DOWN, KEY_MINUS},
        {VK_LEFT, KEY_LEFT}, {VK_RIGHT, KEY_RIGHT}, {'P', KEY_NONE},    {VK_RETURN, KEY_NONE},
        {VK_ADD, KEY_NONE},  {VK_TAB, KEY_NONE},    {VK_F12, KEY_NONE}, {VK_SHIFT, KEY_NONE},
        {'m', KEY_NONE},  // a character code, never a virtual-key code of WM_KEYDOWN
    };
    for (const Case& c : cases) {
        EXPECT_EQ(virtual_key_code(c.virtual_key), c.expected) << "virtual key " << c.virtual_key;
    }
}

TEST(VirtualKeyMap, HelpListsEveryKeyOfTheMapWithItsButton) {
    const std::string help = window_usage(FRONT_WIN32);
    for (const VirtualKeyBinding& b : virtual_key_bindings) {
        EXPECT_NE(help.find(b.label), std::string::npos) << b.label << "\n" << help;
    }
    for (const char* text : {"--scale", "--pass-ms", "--signal", "--battery", "Tab", "F12"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
    }
    EXPECT_EQ(help.find("--lcd-dump"), std::string::npos)
        << "a headless option in the window's help";
    EXPECT_EQ(help.find('\r'), std::string::npos);
}

}  // namespace
