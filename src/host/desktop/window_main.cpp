// Entry of the desktop window executable, which hr7413-sim starts in its own place for any
// command line without --headless.
#include "host/desktop/desktop_main.h"

int main(int argc, char** argv) {
    return desktop_main(argc, argv);
}
