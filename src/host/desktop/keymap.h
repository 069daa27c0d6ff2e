// The keyboard's six keys: Space, M and the four arrows, by their key symbols, so M is the
// same key with Shift or Caps Lock; any combination with Alt belongs to the window manager.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "app/key_queue.h"

// The KeyCode of a key press, or KEY_NONE for a key the device does not know.
KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers);
