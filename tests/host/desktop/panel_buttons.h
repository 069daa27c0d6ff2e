// The six buttons of the window's panel where the host lays them out (40 x 40 pixels from
// the corner given), for the tests and tools that click them.
#pragma once

#include <string>
#include <vector>

struct Button {
    const char* caption;  // as in a key script
    int x;
    int y;
};
constexpr Button BUTTON_P{"P", 372, 8};
constexpr Button BUTTON_M{"M", 372, 192};
constexpr Button BUTTON_PLUS{"+", 372, 54};
constexpr Button BUTTON_MINUS{"-", 372, 146};
constexpr Button BUTTON_LEFT{"<<", 326, 100};
constexpr Button BUTTON_RIGHT{">>", 418, 100};
constexpr Button BUTTONS[] = {BUTTON_P,     BUTTON_M,    BUTTON_PLUS,
                              BUTTON_MINUS, BUTTON_LEFT, BUTTON_RIGHT};

// xdotool's words that put the pointer on the middle of b in that window, scaled scale times.
inline std::vector<std::string> pointer_over(const Button& b, unsigned long window, int scale = 1) {
    return {"mousemove", "--window", std::to_string(window), std::to_string((b.x + 20) * scale),
            std::to_string((b.y + 20) * scale)};
}
