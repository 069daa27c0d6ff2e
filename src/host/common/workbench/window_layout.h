// The simulator window as every window host lays it out: its title, and its geometry in
// client pixels at scale 1, the LCD image on the left and the button panel on the right with
// its six buttons in a cross.
#pragma once

#include <array>
#include <cstdint>

#include "app/key_queue.h"
#include "display/geometry.h"

// UTF-8; a host whose window system wants another encoding converts it.
inline constexpr const char* WINDOW_TITLE =
    "HR7413\u8896\u73cd\u793a\u6ce2\u5668\u64cd\u4f5c\u754c\u9762\u8bc4\u4f30\u6f14\u793a"
    "\u7248V1.01";

inline constexpr int WINDOW_WIDTH = 464;
inline constexpr int WINDOW_HEIGHT = LCD_HEIGHT;
inline constexpr int PANEL_X = LCD_WIDTH;  // the LCD image fills the client area left of it
inline constexpr int BUTTON_SIZE = 40;

struct PanelButton {
    const char* caption;
    KeyCode key;
    int x;  // left edge
    int y;  // top edge, y growing downwards
};

// A button at grid row i, column j of the cross; the centre cell (0, 1) stays empty.
constexpr PanelButton make_button(const char* caption, KeyCode key, int row, int column) {
    return {caption, key, 326 + 46 * column, 100 + 46 * row};
}

inline constexpr std::array<PanelButton, 6> panel_buttons = {{
    make_button("P", KEY_P, -2, 1),
    make_button("M", KEY_M, 2, 1),
    make_button("+", KEY_PLUS, -1, 1),
    make_button("-", KEY_MINUS, 1, 1),
    make_button("<<", KEY_LEFT, 0, 0),
    make_button(">>", KEY_RIGHT, 0, 2),
}};

// Index into panel_buttons of the button under (x, y), or -1 outside every button.
constexpr int button_at(int x, int y) {
    for (int i = 0; i < static_cast<int>(panel_buttons.size()); ++i) {
        const PanelButton& b = panel_buttons[i];
        if (x >= b.x && x < b.x + BUTTON_SIZE && y >= b.y && y < b.y + BUTTON_SIZE) return i;
    }
    return -1;
}
