/*
 * Builds a window host's help text: the shared keys are appended after the device's, host_usage
 * turns a key list into the usage text, and the mouse paragraph closes it.
 */
#include "host/common/window_help.h"

// Taken by value, so the additions never show in a list the caller keeps.
std::vector<KeyHelp> window_key_help(std::vector<KeyHelp> device_keys) {
    device_keys.push_back({"Tab (held)", "", "fast-forward: the pass period is lifted while held"});
    device_keys.push_back({"F12", "",
                           "save the LCD image as a PNG in the current folder; its\n"
                           "text chunk \"hr7413:state\" holds the firmware's state (JSON)"});
    return device_keys;
}

std::string window_usage(std::span<const KeyHelp> keys) {
    std::string text = host_usage(FRONT_WINDOW, keys);
    text.append(
        "\nMouse: a left press on a button pushes its key; held, it repeats after 250 ms\n"
        "and then every 67 ms until released.\n");
    return text;
}
