// A session run to its end on the virtual clock, as the headless runner runs one and the web
// page runs one of its own: power-on, the key script (its keys, idle passes, calendar holds,
// probe starts and the signals and probes it loads between passes), then the further passes.
#pragma once

#include <cstdint>

#include "host/common/options/command_line.h"

// Power-on state, virtual clock from t0_seconds, the probe attached on it, start-up, the
// script, options.passes more. after_pass (may be null) runs after every pass; stopped (may
// be null) is asked before every pass, and true ends the run there: false then. resume (may
// be null) starts the run instead of the power-on, from a saved state that brings its own
// clock and probe (t0_seconds and the power-on options then go unused).
bool session_run(const HostOptions& options, std::int64_t t0_seconds, void (*after_pass)(),
                 bool (*stopped)(), void (*resume)() = nullptr);
