// The Windows window's key map and the key list --help makes from it.
#include "host/win32/keymap.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/common/workbench/window_help.h"
#include "host/win32/key_list.h"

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

// The host's keys: by virtual-key code, except ?, which each layout puts elsewhere and which
// comes as its character.
TEST(VirtualKeyMap, HostKeysByVirtualKeyAndQuestionMarkByItsCharacter) {
    struct Case {
        UINT code;
        bool typed;  // a WM_CHAR character, not a WM_KEYDOWN code
        HostAction expected;
    };
    const Case cases[] = {
        {VK_F1, false, HOST_HELP},
        {'?', true, HOST_HELP},
        {VK_TAB, false, HOST_FAST_FORWARD},
        {VK_PAUSE, false, HOST_PAUSE},
        {VK_F5, false, HOST_PAUSE},
        {VK_F6, false, HOST_STEP},
        {VK_F9, false, HOST_RECORD},
        {VK_F8, false, HOST_GIF},
        {VK_F12, false, HOST_SNAPSHOT},
        {VK_F2, false, HOST_SAVE_STATE},
        {VK_F3, false, HOST_LOAD_STATE},
        {VK_BACK, false, HOST_REWIND},
        {'\b', true, HOST_NONE},
        {'?', false, HOST_NONE},
        {VK_OEM_2, false, HOST_NONE},
        {'/', true, HOST_NONE},
        {'M', false, HOST_NONE},
        {'M', true, HOST_NONE},
        {VK_F7, false, HOST_NONE},
        {'p', true, HOST_NONE},
    };
    for (const Case& c : cases) {
        const HostAction got = c.typed ? character_action(c.code) : virtual_key_action(c.code);
        EXPECT_EQ(got, c.expected) << (c.typed ? "character " : "virtual key ") << c.code;
    }
}

// The list over the window names every key the window binds, and each button's tooltip its
// keys.
TEST(VirtualKeyMap, TheKeyListAndTheTooltipsNameTheBoundKeys) {
    std::string list;
    for (const std::string& line : key_list_lines()) {
        EXPECT_LE(line.size(), 58u) << line;  // 464 pixels of 8-pixel characters
        list += line + "\n";
    }
    for (const char* key :
         {"Space", "Up", "F1", "?", "Tab", "Pause F5", "F6", "F9", "F8", "F12", "F2", "Backspace"}) {
        EXPECT_NE(list.find(key), std::string::npos) << key << "\n" << list;
    }
    EXPECT_EQ(list.find("Keypad"), std::string::npos) << "a key the window does not bind";
    EXPECT_EQ(button_tooltip(KEY_P), "P: run / hold (Space)");
    EXPECT_EQ(button_tooltip(KEY_PLUS), "+: raise a value (Up)");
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
