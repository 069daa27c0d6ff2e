// Stand-in for builds without SDL2: the desktop window is not available.
#include <cstdio>

#include "host/desktop/desktop_main.h"

int desktop_main(int, char**) {
    std::fprintf(stderr,
                 "hr7413-sim: this build has no desktop window (SDL2 was missing); "
                 "use --headless\n");
    return 1;
}
