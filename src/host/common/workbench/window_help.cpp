#include "host/common/workbench/window_help.h"

namespace {

// The host's code of a key, 0 (or empty) when the host does not bind it.
bool binds(FrontEnd host, const MappedKey& k) {
    switch (host) {
        case FRONT_SDL:
            return k.sdl != 0;
        case FRONT_WIN32:
            return k.virtual_key != 0;
        case FRONT_WEB:
            return !k.dom.empty();
        default:
            return false;
    }
}

}  // namespace

std::vector<KeyHelp> window_key_help(FrontEnd host) {
    std::vector<KeyHelp> keys;
    for (const DeviceButton& button : DEVICE_BUTTONS) {
        std::string names;
        for (const MappedKey& k : KEY_MAP) {
            if (k.key != button.key || !binds(host, k)) continue;
            if (!names.empty()) names.append(", ");
            names.append(k.label);
        }
        keys.push_back({names, button.caption, button.does});
    }
    for (const MappedKey& k : KEY_MAP) {
        if (k.action != HOST_NONE && binds(host, k)) keys.push_back({k.label, "", k.does});
    }
    return keys;
}

std::string window_usage(FrontEnd host) {
    std::string text = host_usage(host, window_key_help(host));
    text.append(
        "\nMouse: a left press on a button pushes its key; held, it repeats after 250 ms\n"
        "and then every 67 ms until released.");
    // The SDL window shows a button's keys in the middle of the cross.
    text.append(host == FRONT_SDL ? " Resting the pointer on a button shows its\n"
                                    "keys in the middle of the cross.\n"
                                  : "\n");
    return text;
}
