// PLACEHOLDER: the desktop window is to be written.
#include <cstdio>

#include "host/desktop.h"

int desktop_main(int, char**) {
    std::fprintf(stderr, "hr7413-sim: the desktop window is not written yet; use --headless\n");
    return 1;
}
