// A headless session run inside the page with the headless runner's own loop: start-up, the
// key script, further passes, all on a virtual clock from t0. It replaces whatever the page was
// running: the firmware has one instance of each structure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/core.h"
#include "host/common/seam/probe.h"

// Runs the session with probe (null: none) on its virtual clock; false with a one-line error
// for a bad script (nothing runs then). The LCD is then core_frame().
bool web_session_run(std::string_view script, std::uint32_t passes, std::int64_t t0_seconds,
                     const PowerOnOptions& options, std::shared_ptr<const ProbeSignal> probe,
                     std::string& error);
