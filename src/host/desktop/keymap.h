// The SDL window's keyboard: the keys of the common key map that have an SDL key symbol,
// found by symbol (so M is the same key with Shift or Caps Lock). Any combination with Alt
// belongs to the window manager.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <array>
#include <cstddef>

#include "host/common/options/key_map.h"

struct KeyBinding {
    SDL_Keycode symbol;
    KeyCode key;
    const char* label;  // as the key list names it
};

struct HostKey {
    SDL_Keycode symbol;
    HostAction action;
    const char* label;
    const char* does;     // for --help and the manual page; may hold line breaks
    const char* summary;  // one short line for the help overlay
};

// The map's keys with an SDL symbol: the device's (device) or the host's own.
constexpr std::size_t sdl_key_count(bool device) {
    std::size_t n = 0;
    for (const MappedKey& k : KEY_MAP) n += k.sdl != 0 && (k.key != KEY_NONE) == device;
    return n;
}

// The device's keys in the key map's order: the first of each button is the one a tooltip
// names.
inline constexpr auto key_bindings = [] {
    std::array<KeyBinding, sdl_key_count(true)> out{};
    std::size_t n = 0;
    for (const MappedKey& k : KEY_MAP) {
        if (k.sdl != 0 && k.key != KEY_NONE) {
            out[n++] = {static_cast<SDL_Keycode>(k.sdl), k.key, k.label};
        }
    }
    return out;
}();

// The host's own keys (help, pause, step, snapshots and recordings).
inline constexpr auto host_keys = [] {
    std::array<HostKey, sdl_key_count(false)> out{};
    std::size_t n = 0;
    for (const MappedKey& k : KEY_MAP) {
        if (k.sdl != 0 && k.key == KEY_NONE) {
            out[n++] = {static_cast<SDL_Keycode>(k.sdl), k.action, k.label, k.does, k.summary};
        }
    }
    return out;
}();

// The KeyCode of a key press, or KEY_NONE for a key the device does not know.
KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers);
// The host's action for a key press, or HOST_NONE. ? is Shift with the slash key on most
// layouts, so that counts as ? too.
HostAction host_key_action(SDL_Keycode symbol, Uint16 modifiers);
