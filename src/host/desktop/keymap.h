// The keyboard's six keys: Space, M and the four arrows, by their key symbols, so M is the
// same key with Shift or Caps Lock; any combination with Alt belongs to the window manager.
// The window's key list in --help is made from the same table.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <array>

#include "app/key_queue.h"

struct KeyBinding {
    SDL_Keycode symbol;
    KeyCode key;
    const char* label;  // as the key list names it
};

inline constexpr std::array<KeyBinding, 6> key_bindings = {{
    {SDLK_SPACE, KEY_P, "Space"},
    {SDLK_m, KEY_M, "M"},
    {SDLK_UP, KEY_PLUS, "Up"},
    {SDLK_DOWN, KEY_MINUS, "Down"},
    {SDLK_LEFT, KEY_LEFT, "Left"},
    {SDLK_RIGHT, KEY_RIGHT, "Right"},
}};

// The KeyCode of a key press, or KEY_NONE for a key the device does not know.
KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers);
