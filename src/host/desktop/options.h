// The window's --help and manual page key list: the options of the common table that the
// window takes, then its key list made from the key map.
#pragma once

#include <string>
#include <vector>

#include "host/common/command_line.h"

// Every key the window knows, device buttons first, then the host's own keys.
std::vector<KeyHelp> desktop_key_help();

std::string desktop_usage();
