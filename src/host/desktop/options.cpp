#include "host/desktop/options.h"

#include "host/desktop/keymap.h"

std::vector<KeyHelp> desktop_key_help() {
    std::vector<KeyHelp> keys;
    // One line a device button, its keys in the key map's order.
    for (const KeyCode button : {KEY_P, KEY_M, KEY_PLUS, KEY_MINUS, KEY_LEFT, KEY_RIGHT}) {
        std::string names;
        for (const KeyBinding& b : key_bindings) {
            if (b.key != button) continue;
            if (!names.empty()) names.append(", ");
            names.append(b.label);
        }
        keys.push_back({names, button_caption(button), button_does(button)});
    }
    for (const HostKey& k : host_keys) keys.push_back({k.label, "", k.does});
    return keys;
}

std::string desktop_usage() {
    std::string text = host_usage(FRONT_WINDOW, desktop_key_help());
    text.append(
        "\nMouse: a left press on a button pushes its key; held, it repeats after 250 ms\n"
        "and then every 67 ms until released. Resting the pointer on a button shows its\n"
        "keys in the middle of the cross.\n");
    return text;
}
