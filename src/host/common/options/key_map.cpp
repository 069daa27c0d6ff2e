/*
 * Looks keys up in the two constant tables DEVICE_BUTTONS and KEY_MAP, so there is no state and no
 * order of calls. Script words become a KeyCode by a scan without regard to case, and the token
 * list is built from the same tables, so it names what the lookup accepts.
 */
#include "host/common/options/key_map.h"

#include <cctype>
#include <vector>

namespace {

// The casts to unsigned char matter: toupper is undefined for a negative char, which a byte above
// 0x7F may be.
bool same_word(std::string_view token, std::string_view word) {
    if (token.size() != word.size()) return false;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(token[i])) !=
            std::toupper(static_cast<unsigned char>(word[i]))) {
            return false;
        }
    }
    return true;
}

const DeviceButton* find_button(KeyCode key) {
    for (const DeviceButton& b : DEVICE_BUTTONS) {
        if (b.key == key) return &b;
    }
    return nullptr;
}

}  // namespace

std::string_view button_caption(KeyCode key) {
    const DeviceButton* b = find_button(key);
    return b != nullptr ? b->caption : std::string_view{};
}

std::string_view button_does(KeyCode key) {
    const DeviceButton* b = find_button(key);
    return b != nullptr ? b->does : std::string_view{};
}

KeyCode key_token(std::string_view token) {
    for (const DeviceButton& b : DEVICE_BUTTONS) {
        if (same_word(token, b.caption) || same_word(token, b.name)) return b.key;
    }
    // Only labels marked script_name count here, so "space" gives KEY_P but "Return" gives
    // KEY_NONE.
    for (const MappedKey& k : KEY_MAP) {
        if (k.script_name && same_word(token, k.label)) return k.key;
    }
    return KEY_NONE;
}

std::string key_token_list(char between) {
    std::string text;
    for (const DeviceButton& b : DEVICE_BUTTONS) {
        std::vector<std::string_view> group{b.name};
        const auto add = [&group](std::string_view token) {
            for (const std::string_view had : group) {
                if (same_word(token, had)) return;
            }
            group.push_back(token);
        };
        // Repeats are dropped: button M has name, caption and label "M" and prints once.
        add(b.caption);
        for (const MappedKey& k : KEY_MAP) {
            if (k.script_name && k.key == b.key) add(k.label);
        }
        if (!text.empty()) text.push_back(' ');
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (i > 0) text.push_back(between);
            for (const char c : group[i]) {
                text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            }
        }
    }
    return text;
}
