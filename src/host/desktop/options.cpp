#include "host/desktop/options.h"

#include "host/desktop/keymap.h"

std::vector<KeyHelp> desktop_key_help() {
    std::vector<KeyHelp> keys;
    for (const KeyBinding& b : key_bindings) {
        keys.push_back({b.label, button_caption(b.key), button_does(b.key)});
    }
    keys.push_back({"Tab (held)", "", "fast-forward: the pass period is lifted while held"});
    keys.push_back({"F12", "",
                    "save the LCD image as a PNG in the current folder; its\n"
                    "text chunk \"hr7413:state\" holds the firmware's state (JSON)"});
    return keys;
}

std::string desktop_usage() {
    std::string text = host_usage(FRONT_WINDOW, desktop_key_help());
    text.append(
        "\nMouse: a left press on a button pushes its key; held, it repeats after 250 ms\n"
        "and then every 67 ms until released.\n");
    return text;
}
