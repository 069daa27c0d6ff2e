#include "host/desktop/keymap.h"

KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers) {
    if ((modifiers & KMOD_ALT) != 0) return KEY_NONE;
    switch (symbol) {
        case SDLK_SPACE:
            return KEY_P;
        case SDLK_m:
            return KEY_M;
        case SDLK_UP:
            return KEY_PLUS;
        case SDLK_DOWN:
            return KEY_MINUS;
        case SDLK_LEFT:
            return KEY_LEFT;
        case SDLK_RIGHT:
            return KEY_RIGHT;
        default:
            return KEY_NONE;
    }
}
