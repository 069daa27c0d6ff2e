#include "host/web/web_session.h"

#include <vector>

#include "host/common/options/command_line.h"
#include "host/common/seam/host_screen.h"
#include "host/web/web_clock.h"

bool web_session_run(std::string_view script, std::uint32_t passes, std::int64_t t0_seconds,
                     const PowerOnOptions& options, std::string& error) {
    std::vector<ScriptStep> steps;
    if (!parse_key_script(script, steps, error)) return false;
    if (passes > MAX_PASSES) {
        error = "passes " + std::to_string(passes) + " is above " + std::to_string(MAX_PASSES);
        return false;
    }
    host_screen_reset();
    web_clock_use_session(t0_seconds);
    core_power_on(options);
    for (const ScriptStep& step : steps) {
        if (step.key != KEY_NONE) {
            core_push_key(step.key);
            core_run_pass();  // takes the key in its last step
        } else {
            for (std::uint32_t i = 0; i < step.passes; ++i) core_run_pass();
        }
    }
    for (std::uint32_t i = 0; i < passes; ++i) core_run_pass();
    return true;
}
