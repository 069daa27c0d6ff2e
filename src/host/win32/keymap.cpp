/*
 * Looks keys up by linear search, first match wins; typed keys answer only to character_action,
 * which virtual_key_action leaves them to.
 */
#include "host/win32/keymap.h"

KeyCode virtual_key_code(std::uint32_t virtual_key) {
    for (const VirtualKeyBinding& b : virtual_key_bindings) {
        if (b.virtual_key == virtual_key) return b.key;
    }
    return KEY_NONE;
}

HostAction virtual_key_action(std::uint32_t virtual_key) {
    for (const MappedKey& k : KEY_MAP) {
        // The zero test keeps unbound entries from matching a virtual_key of 0.
        if (k.virtual_key != 0 && k.virtual_key == virtual_key && !typed_key(k)) return k.action;
    }
    return HOST_NONE;
}

HostAction character_action(std::uint32_t character) {
    for (const MappedKey& k : KEY_MAP) {
        if (typed_key(k) && k.virtual_key == character) return k.action;
    }
    return HOST_NONE;
}
