#include "host/desktop/keymap.h"

KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers) {
    if ((modifiers & KMOD_ALT) != 0) return KEY_NONE;
    for (const KeyBinding& b : key_bindings) {
        if (b.symbol == symbol) return b.key;
    }
    return KEY_NONE;
}
