// What the window hosts' --help and manual page list after the options: every key a window
// knows (the device's six, from the host's own key map, then the host's own keys) and what
// the mouse does. One text for every window host.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/common/command_line.h"

// device_keys followed by the keys every window adds (Tab, F12).
std::vector<KeyHelp> window_key_help(std::vector<KeyHelp> device_keys);

// The window's --help: the window's options of the common table, keys, then the mouse.
std::string window_usage(std::span<const KeyHelp> keys);
