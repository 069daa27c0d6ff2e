// The desktop window's command line and its help text.
#pragma once

#include <cstdint>
#include <string>

#include "acquisition/signal.h"
#include "host/desktop/firmware_thread.h"

struct DesktopOptions {
    int scale = 1;                            // 1..6, whole LCD pixels
    std::uint32_t pass_ms = DEFAULT_PASS_MS;  // minimum main-loop pass period, 0 unpaced
    bool log_keys = false;                    // every pushed key on standard error
    SignalSource signal;                      // what the sample memory is filled with
    std::uint16_t battery = 4;                // battery indicator state at start, 0..4
    bool help = false;
};

// Parses the whole command line (program name first). On failure error holds one line,
// without the program prefix or a newline.
bool parse_desktop_args(int argc, char** argv, DesktopOptions& options, std::string& error);

// The text --help prints: every option and the key map.
std::string desktop_usage();
