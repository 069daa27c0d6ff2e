/*
 * Passes the command line unchanged to desktop_main, whose result becomes the exit status.
 */
#include "host/window_start.h"

#include "host/desktop/desktop_main.h"

int start_window(int argc, char** argv) {
    return desktop_main(argc, argv);
}
