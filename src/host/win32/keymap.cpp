#include "host/win32/keymap.h"

#include <utility>

#include "host/common/window_help.h"

KeyCode virtual_key_code(std::uint32_t virtual_key) {
    for (const VirtualKeyBinding& b : virtual_key_bindings) {
        if (b.virtual_key == virtual_key) return b.key;
    }
    return KEY_NONE;
}

std::string win32_usage() {
    std::vector<KeyHelp> keys;
    for (const VirtualKeyBinding& b : virtual_key_bindings) {
        keys.push_back({b.label, button_caption(b.key), button_does(b.key)});
    }
    return window_usage(window_key_help(std::move(keys)));
}
