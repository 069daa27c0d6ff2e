// What a window host's --help and manual page list after the options: every key the host
// binds in the key map (a line for each device button, then the host's own keys) and what the
// mouse does.
#pragma once

#include <string>
#include <vector>

#include "host/common/options/command_line.h"

// The key list of a host of the key map (FRONT_SDL, FRONT_WIN32 or FRONT_WEB): each device
// button with the host's keys for it, comma-separated, then each of the host's own keys.
std::vector<KeyHelp> window_key_help(FrontEnd host);

// A window's --help: the options of the common table it carries out, its keys, then the mouse.
std::string window_usage(FrontEnd host);
