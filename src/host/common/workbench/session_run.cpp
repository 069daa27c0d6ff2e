#include "host/common/workbench/session_run.h"

#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"

namespace {

// The probe's time: the virtual clock, which only the firmware's sleeps move.
std::int64_t virtual_ns() {
    return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
}

}  // namespace

bool session_run(const HostOptions& options, std::int64_t t0_seconds, void (*after_pass)(),
                 bool (*stopped)(), void (*resume)()) {
    const auto pass = [after_pass, stopped] {
        if (stopped != nullptr && stopped()) return false;
        core_run_pass();
        if (after_pass != nullptr) after_pass();
        return true;
    };
    host_screen_reset();
    host_clear_stop();
    std::size_t first = 0;
    if (resume != nullptr) {
        resume();
    } else {
        host_clock_use_virtual(t0_seconds);
        host_probe_attach(options.probe, virtual_ns);
        // The capture starts a recording opens with include the start-up's.
        for (; first < options.script.size() && options.script[first].probe_start >= 0;
             ++first) {
            host_probe_hold_start(options.script[first].probe_start);
        }
        core_power_on(options.power_on);
    }
    for (std::size_t i = first; i < options.script.size(); ++i) {
        const ScriptStep& step = options.script[i];
        if (step.clock >= 0) host_clock_hold_calendar(step.clock, step.clock_read);
        if (step.probe_start >= 0) host_probe_hold_start(step.probe_start);
        // A signal file takes the probe off, as one dropped on the window does.
        if (step.new_signal > 0) {
            host_probe_attach(nullptr);
            core_set_signal(options.signals[step.new_signal - 1]);
        }
        if (step.new_probe > 0) host_probe_attach(options.probes[step.new_probe - 1], virtual_ns);
        if (step.key != KEY_NONE) {
            if (stopped != nullptr && stopped()) return false;
            core_push_key(step.key);
            core_run_pass();  // takes the key in its last step
            if (after_pass != nullptr) after_pass();
        } else {
            for (std::uint32_t n = 0; n < step.passes; ++n) {
                if (!pass()) return false;
            }
        }
    }
    for (std::uint32_t n = 0; n < options.passes; ++n) {
        if (!pass()) return false;
    }
    return true;
}
