// Writes the manual page hr7413-sim(1) to standard output, made from the option table and
// the SDL window's key map, so the page cannot drift from --help. The one argument, when
// given, is the folder the documentation is installed in (the README, and its pages in a
// docs folder beside it), where the page sends its reader for the state document's schema
// and the state file's format.
#include <cstdio>
#include <string>

#include "host/common/options/command_line.h"
#include "host/common/workbench/window_help.h"

int main(int argc, char** argv) {
    const std::vector<KeyHelp> keys = window_key_help(FRONT_SDL);
    std::string page = host_manual_page(FRONT_SDL, keys);
    if (argc > 1) {
        // The option texts name the pages as the source tree holds them (docs/NAME.md, at
        // the start of a word); the page names them where they are installed.
        std::string installed;
        for (const char* c = argv[1]; *c != '\0'; ++c) {
            installed += *c == '-' ? std::string("\\-") : std::string(1, *c);
        }
        installed += "/docs/";
        constexpr std::string_view POINTER = "docs/";
        for (std::size_t at = page.find(POINTER); at != std::string::npos;
             at = page.find(POINTER, at + 1)) {
            if (at > 0 && page[at - 1] != ' ' && page[at - 1] != '\n') continue;
            page.replace(at, POINTER.size(), installed);
            at += installed.size() - 1;
        }
    }
    return std::fwrite(page.data(), 1, page.size(), stdout) == page.size() ? 0 : 1;
}
