// The Windows window's keyboard: Space, M and the four arrows by virtual-key code, so M is
// the same key with Shift or Caps Lock; keys with Alt arrive as system keys and never get
// here. The window's key list in --help is made from the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/key_queue.h"

struct VirtualKeyBinding {
    std::uint32_t virtual_key;  // VK_* value
    KeyCode key;
    const char* label;  // as the key list names it
};

// VK_SPACE, 'M', VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT: the values are fixed by the platform.
inline constexpr std::array<VirtualKeyBinding, 6> virtual_key_bindings = {{
    {0x20, KEY_P, "Space"},
    {0x4D, KEY_M, "M"},
    {0x26, KEY_PLUS, "Up"},
    {0x28, KEY_MINUS, "Down"},
    {0x25, KEY_LEFT, "Left"},
    {0x27, KEY_RIGHT, "Right"},
}};

// The KeyCode of a WM_KEYDOWN's virtual-key code, or KEY_NONE for a key the device does not
// know.
KeyCode virtual_key_code(std::uint32_t virtual_key);

// The window's --help: the common table's window options, then this key list.
std::string win32_usage();
