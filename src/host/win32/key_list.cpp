/*
 * Builds its text from DEVICE_BUTTONS and KEY_MAP on each call and keeps no state. The list and
 * the tooltips both take a button's labels from keys_of, so they name the same keys in the same
 * order. Rows line up through padded: keys start at column 4, descriptions at 20.
 */
#include "host/win32/key_list.h"

#include <algorithm>

#include "host/common/options/key_map.h"

namespace {

constexpr std::size_t BUTTON_COLUMN = 4;  // "<<  "
constexpr std::size_t KEYS_COLUMN = 20;

std::string padded(std::string text, std::size_t width) {
    // At least one space follows the text: "<<" at width 4 gets two, while 20 characters at width
    // 16 grow to 21 and push the description one column right.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

std::string keys_of(KeyCode key) {
    std::string keys;
    for (const MappedKey& k : KEY_MAP) {
        if (k.key == key && k.virtual_key != 0)
            keys.append(keys.empty() ? "" : " ").append(k.label);
    }
    return keys;
}

}  // namespace

std::vector<std::string> key_list_lines() {
    std::vector<std::string> lines{"Keys  (any key or click closes this list)", ""};
    for (const DeviceButton& b : DEVICE_BUTTONS) {
        lines.push_back(padded(std::string(b.caption), BUTTON_COLUMN) +
                        padded(keys_of(b.key), KEYS_COLUMN - BUTTON_COLUMN) + std::string(b.does));
    }
    lines.emplace_back("");
    // Keys of one action share a line, in the map's order.
    for (std::size_t i = 0; i < KEY_MAP.size(); ++i) {
        const MappedKey& k = KEY_MAP[i];
        if (k.action == HOST_NONE || k.virtual_key == 0) continue;
        bool seen = false;
        // Only bound earlier entries count: an unbound one was skipped above and gave its action
        // no row.
        for (std::size_t j = 0; j < i; ++j) {
            seen = seen || (KEY_MAP[j].action == k.action && KEY_MAP[j].virtual_key != 0);
        }
        if (seen) continue;
        std::string keys;
        for (const MappedKey& other : KEY_MAP) {
            if (other.action == k.action && other.virtual_key != 0) {
                keys.append(keys.empty() ? "" : " ").append(other.label);
            }
        }
        lines.push_back(std::string(BUTTON_COLUMN, ' ') +
                        padded(keys, KEYS_COLUMN - BUTTON_COLUMN) + k.summary);
    }
    // This row is fixed text, not read from KEY_MAP.
    lines.push_back(std::string(BUTTON_COLUMN, ' ') +
                    padded("Ctrl+O", KEYS_COLUMN - BUTTON_COLUMN) + "open a signal or capture");
    return lines;
}

std::string button_tooltip(KeyCode key) {
    return std::string(button_caption(key)) + ": " + std::string(button_does(key)) + " (" +
           keys_of(key) + ")";
}
