// The window's --help: the options of the common table that the window takes, then its key
// list made from the key map.
#pragma once

#include <string>

std::string desktop_usage();
