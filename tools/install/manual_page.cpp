// Writes the manual page hr7413-sim(1) to standard output, made from the option table and
// the SDL window's key map, so the page cannot drift from --help.
#include <cstdio>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_help.h"

int main() {
    const std::vector<KeyHelp> keys = window_key_help(FRONT_SDL);
    const std::string page = host_manual_page(FRONT_SDL, keys);
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
