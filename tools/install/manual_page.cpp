// Writes the manual page hr7413-sim(1) to standard output, made from the option table and
// the SDL window's key map, so the page cannot drift from --help. The one argument, when
// given, is the folder the README is installed in, where the page sends its reader for the
// state document's schema.
#include <cstdio>
#include <string>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_help.h"

int main(int argc, char** argv) {
    const std::vector<KeyHelp> keys = window_key_help(FRONT_SDL);
    std::string page = host_manual_page(FRONT_SDL, keys);
    if (argc > 1) {
        constexpr std::string_view POINTER = "schema in README.md";
        std::string installed = "schema in ";
        for (const char* c = argv[1]; *c != '\0'; ++c) {
            installed += *c == '-' ? std::string("\\-") : std::string(1, *c);
        }
        installed += "/README.md";
        for (std::size_t at = page.find(POINTER); at != std::string::npos;
             at = page.find(POINTER, at + installed.size())) {
            page.replace(at, POINTER.size(), installed);
        }
    }
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
