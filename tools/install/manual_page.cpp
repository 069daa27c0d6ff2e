// Writes the manual page hr7413-sim(1) to standard output, made from the option table and
// the window's key map, so the page cannot drift from --help.
#include <cstdio>

#include "host/common/command_line.h"
#include "host/desktop/options.h"

int main() {
    const std::vector<KeyHelp> keys = desktop_key_help();
    const std::string page = host_manual_page(keys);
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
