/*
 * Checks the script and the pass count before it switches the page's clock, so a refused session
 * leaves that clock as it was; then session_run gets the filled options.
 */
#include "host/web/web_session.h"

#include "host/common/options/command_line.h"
#include "host/common/workbench/session_run.h"
#include "host/web/web_clock.h"

bool web_session_run(std::string_view script, std::uint32_t passes, std::int64_t t0_seconds,
                     const PowerOnOptions& options, std::shared_ptr<const ProbeSignal> probe,
                     std::string& error) {
    HostOptions session;
    if (!parse_key_script(script, session.script, error)) return false;
    // A count equal to MAX_PASSES still runs; one more is refused with both numbers in error.
    if (passes > MAX_PASSES) {
        error = "passes " + std::to_string(passes) + " is above " + std::to_string(MAX_PASSES);
        return false;
    }
    session.passes = passes;
    session.power_on = options;
    session.probe = std::move(probe);
    // The page's clock keeps no copy of the screen for a session's sleeps.
    web_clock_use_session(t0_seconds);
    return session_run(session, t0_seconds, nullptr, nullptr);
}
