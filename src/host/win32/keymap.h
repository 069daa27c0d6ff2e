// The Windows window's keyboard: the keys of the common key map that have a virtual-key code,
// so M is the same key with Shift or Caps Lock; keys with Alt arrive as system keys and never
// get here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/common/options/key_map.h"

struct VirtualKeyBinding {
    std::uint32_t virtual_key;  // VK_* value
    KeyCode key;
    const char* label;  // as the key list names it
};

constexpr std::size_t virtual_key_count() {
    std::size_t n = 0;
    for (const MappedKey& k : KEY_MAP) n += k.virtual_key != 0 && k.key != KEY_NONE;
    return n;
}

// The device's keys of the map.
inline constexpr auto virtual_key_bindings = [] {
    std::array<VirtualKeyBinding, virtual_key_count()> out{};
    std::size_t n = 0;
    for (const MappedKey& k : KEY_MAP) {
        if (k.virtual_key != 0 && k.key != KEY_NONE) out[n++] = {k.virtual_key, k.key, k.label};
    }
    return out;
}();

// The KeyCode of a WM_KEYDOWN's virtual-key code, or KEY_NONE for a key the device does not
// know.
KeyCode virtual_key_code(std::uint32_t virtual_key);

// A key of the map that no virtual-key code names, as ? (Shift and another key on one
// layout, a key of its own on the next): the map holds its character, which WM_CHAR brings.
constexpr bool typed_key(const MappedKey& k) {
    const char c = k.label[0];
    const bool named = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');  // VK_0.., VK_A..
    return c != '\0' && k.label[1] == '\0' && k.virtual_key == c && !named;
}

// The host's own action for a virtual-key code (fast-forward, snapshot), or HOST_NONE.
HostAction virtual_key_action(std::uint32_t virtual_key);
// The host's own action for a typed character (WM_CHAR), or HOST_NONE.
HostAction character_action(std::uint32_t character);
