/*
 * Runs the desktop window in the calling process, returning desktop_main's result as exit status.
 */
#include "host/desktop/desktop_main.h"
#include "host/window_launch.h"

int start_window(int argc, char** argv) {
    return desktop_main(argc, argv);
}
