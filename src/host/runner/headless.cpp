#include "host/runner/headless.h"
// PLACEHOLDER: to be written.
int headless_main(int, char**) { return 2; }
