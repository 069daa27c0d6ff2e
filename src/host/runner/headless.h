// The headless runner: start-up, a key script, further passes, then the LCD dump, the
// screenshot and the state document, all on a virtual clock and without a display.
#pragma once

// argv holds the whole command line (program name first, "--headless" among the options).
// Returns the process exit status: 0, or 2 for a bad command line or an unwritable file.
int headless_main(int argc, char** argv);
