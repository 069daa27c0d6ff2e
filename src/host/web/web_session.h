// A headless session run inside the page, as the headless runner runs one: start-up, the key
// script, further passes, all on a virtual clock from t0. It replaces whatever the page was
// running: the firmware has one instance of each structure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core.h"

// Runs the session; false with a one-line error for a bad script (nothing runs then). The LCD
// is then core_frame().
bool web_session_run(std::string_view script, std::uint32_t passes, std::int64_t t0_seconds,
                     const PowerOnOptions& options, std::string& error);
