/*
 * Turns each key map entry into a help row of label, button caption and effect, which the common
 * window help functions complete and lay out.
 */
#include "host/desktop/options.h"

#include <utility>

#include "host/common/window_help.h"
#include "host/desktop/keymap.h"

std::vector<KeyHelp> desktop_key_help() {
    std::vector<KeyHelp> keys;
    for (const KeyBinding& b : key_bindings) {
        keys.push_back({b.label, button_caption(b.key), button_does(b.key)});
    }
    return window_key_help(std::move(keys));
}

std::string desktop_usage() {
    return window_usage(desktop_key_help());
}
