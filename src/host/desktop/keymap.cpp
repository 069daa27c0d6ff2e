/*
 * Looks a key press up in the tables built from the key map; the first entry with the symbol wins.
 */
#include "host/desktop/keymap.h"

KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers) {
    if ((modifiers & KMOD_ALT) != 0) return KEY_NONE;
    for (const KeyBinding& b : key_bindings) {
        if (b.symbol == symbol) return b.key;
    }
    return KEY_NONE;
}

HostAction host_key_action(SDL_Keycode symbol, Uint16 modifiers) {
    if ((modifiers & KMOD_ALT) != 0) return HOST_NONE;
    // Done before the search, so Shift with slash matches the entry for ?.
    if (symbol == SDLK_SLASH && (modifiers & KMOD_SHIFT) != 0) symbol = SDLK_QUESTION;
    for (const HostKey& k : host_keys) {
        if (k.symbol == symbol) return k.action;
    }
    return HOST_NONE;
}
