/*
 * Checks two lookups, from an SDL key symbol and its modifiers to a device key or to a host
 * action, and the layout and hit test of the panel's buttons. Each test walks a table of inputs
 * and expected results written out by hand, so a changed binding or coordinate has to be changed
 * here too. The lookups are called directly with symbols and modifier bits, without a window or an
 * event. The key tests also compare the two binding tables with each other, since a single press
 * must not act on both the device and the host.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/common/workbench/window_layout.h"
#include "host/desktop/keymap.h"

namespace {

// Shift, Ctrl, Caps Lock and Num Lock leave these keys as they are, while either Alt gives
// KEY_NONE, even with Shift held as well. Several symbols may lead to one key: P comes from Space
// and from the letter p.
TEST(KeyboardMap, TheButtonsKeysAndNothingWithAlt) {
    struct Case {
        SDL_Keycode symbol;
        Uint16 modifiers;
        KeyCode expected;
    };
    const Case cases[] = {
        {SDLK_SPACE, KMOD_NONE, KEY_P},      {SDLK_m, KMOD_NONE, KEY_M},
        {SDLK_m, KMOD_LSHIFT, KEY_M},        {SDLK_m, KMOD_CAPS, KEY_M},
        {SDLK_m, KMOD_RCTRL, KEY_M},         {SDLK_UP, KMOD_NONE, KEY_PLUS},
        {SDLK_DOWN, KMOD_NUM, KEY_MINUS},    {SDLK_LEFT, KMOD_NONE, KEY_LEFT},
        {SDLK_RIGHT, KMOD_NONE, KEY_RIGHT},  {SDLK_SPACE, KMOD_LALT, KEY_NONE},
        {SDLK_m, KMOD_RALT, KEY_NONE},       {SDLK_UP, KMOD_LALT | KMOD_LSHIFT, KEY_NONE},
        {SDLK_p, KMOD_NONE, KEY_P},          {SDLK_p, KMOD_LSHIFT, KEY_P},
        {SDLK_RETURN, KMOD_NONE, KEY_M},     {SDLK_KP_ENTER, KMOD_NUM, KEY_M},
        {SDLK_KP_PLUS, KMOD_NONE, KEY_PLUS}, {SDLK_EQUALS, KMOD_LSHIFT, KEY_PLUS},
        {SDLK_PLUS, KMOD_NONE, KEY_PLUS},    {SDLK_KP_8, KMOD_NONE, KEY_PLUS},
        {SDLK_MINUS, KMOD_NONE, KEY_MINUS},  {SDLK_KP_MINUS, KMOD_NONE, KEY_MINUS},
        {SDLK_KP_2, KMOD_NONE, KEY_MINUS},   {SDLK_KP_4, KMOD_NONE, KEY_LEFT},
        {SDLK_KP_6, KMOD_NONE, KEY_RIGHT},   {SDLK_p, KMOD_LALT, KEY_NONE},
        {SDLK_ESCAPE, KMOD_NONE, KEY_NONE},  {SDLK_q, KMOD_NONE, KEY_NONE},
        {SDLK_F1, KMOD_NONE, KEY_NONE},      {SDLK_SLASH, KMOD_LSHIFT, KEY_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyboard_key_code(c.symbol, c.modifiers), c.expected)
            << SDL_GetKeyName(c.symbol) << " with modifiers " << c.modifiers;
    }
}

// The slash symbol counts as help only with Shift, so plain slash gives HOST_NONE, while the
// question mark symbol needs no modifier.
TEST(KeyboardMap, HostKeysTakeNoDeviceKeyAndTheOtherWayRound) {
    struct Case {
        SDL_Keycode symbol;
        Uint16 modifiers;
        HostAction expected;
    };
    const Case cases[] = {
        {SDLK_F1, KMOD_NONE, HOST_HELP},          {SDLK_SLASH, KMOD_LSHIFT, HOST_HELP},
        {SDLK_QUESTION, KMOD_NONE, HOST_HELP},    {SDLK_SLASH, KMOD_NONE, HOST_NONE},
        {SDLK_TAB, KMOD_NONE, HOST_FAST_FORWARD}, {SDLK_PAUSE, KMOD_NONE, HOST_PAUSE},
        {SDLK_F5, KMOD_NONE, HOST_PAUSE},         {SDLK_F6, KMOD_NONE, HOST_STEP},
        {SDLK_F9, KMOD_NONE, HOST_RECORD},        {SDLK_F8, KMOD_NONE, HOST_GIF},
        {SDLK_F12, KMOD_NONE, HOST_SNAPSHOT},     {SDLK_F12, KMOD_LALT, HOST_NONE},
        {SDLK_SPACE, KMOD_NONE, HOST_NONE},       {SDLK_p, KMOD_NONE, HOST_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_key_action(c.symbol, c.modifiers), c.expected)
            << SDL_GetKeyName(c.symbol) << " with modifiers " << c.modifiers;
    }
    // No key means two things, and every symbol is bound once.
    for (const KeyBinding& b : key_bindings) {
        EXPECT_EQ(host_key_action(b.symbol, KMOD_NONE), HOST_NONE) << b.label;
        // The count includes b itself, so 1 means that no other entry has its symbol.
        EXPECT_EQ(std::count_if(key_bindings.begin(), key_bindings.end(),
                                [&b](const KeyBinding& o) { return o.symbol == b.symbol; }),
                  1)
            << b.label;
    }
    for (const HostKey& k : host_keys) {
        EXPECT_EQ(keyboard_key_code(k.symbol, KMOD_NONE), KEY_NONE) << k.label;
    }
}

TEST(PanelLayout, ButtonsFormTheCrossAndHitTestByTheirEdges) {
    struct Expected {
        const char* caption;
        KeyCode key;
        int x;
        int y;
    };
    const Expected table[] = {
        {"P", KEY_P, 372, 8},       {"M", KEY_M, 372, 192},     {"+", KEY_PLUS, 372, 54},
        {"-", KEY_MINUS, 372, 146}, {"<<", KEY_LEFT, 326, 100}, {">>", KEY_RIGHT, 418, 100},
    };
    // The index i serves three times: as the place in table, as the place in panel_buttons and as
    // the number button_at returns. Reordering panel_buttons therefore fails here even if no
    // button moves.
    for (int i = 0; i < 6; ++i) {
        const PanelButton& b = panel_buttons[i];
        EXPECT_STREQ(b.caption, table[i].caption);
        EXPECT_EQ(b.key, table[i].key) << b.caption;
        EXPECT_EQ(b.x, table[i].x) << b.caption;
        EXPECT_EQ(b.y, table[i].y) << b.caption;
        // A button covers its corner and the 39 pixels after it in both directions. P at (372, 8)
        // is hit from x 372 to 411 and y 8 to 47; x 371, x 412 and y 48 miss. These misses give -1
        // and not a neighbour because the buttons stand 6 pixels apart: + starts at y 54.
        EXPECT_EQ(button_at(b.x, b.y), i) << b.caption;
        EXPECT_EQ(button_at(b.x + 39, b.y + 39), i) << b.caption;
        EXPECT_EQ(button_at(b.x - 1, b.y), -1) << b.caption;
        EXPECT_EQ(button_at(b.x + 40, b.y + 20), -1) << b.caption;
        EXPECT_EQ(button_at(b.x + 20, b.y + 40), -1) << b.caption;
        EXPECT_GE(b.x, PANEL_X);
        EXPECT_LE(b.x + BUTTON_SIZE, WINDOW_WIDTH);
        EXPECT_LE(b.y + BUTTON_SIZE, WINDOW_HEIGHT);
    }
    EXPECT_EQ(button_at(380, 110), -1);  // the empty centre of the cross
    EXPECT_EQ(button_at(100, 100), -1);  // the LCD
}

}  // namespace
