// When a paced host may sleep through passes: once the last passes changed pixels only where
// the firmware said it would redraw (the blink of the selected item), the passes before its
// next redraw change nothing and may run late, back to back, with it. A key or any change the
// firmware did not foresee (a moving trace, the probe's live input) ends the quiet at once.
// Shared by the window's firmware thread and the web page's frame loop.
#pragma once

#include <cstdint>

constexpr std::uint32_t QUIET_PASSES = 10;  // a blink period
// The longest a host sleeps through passes that change nothing.
constexpr std::int64_t QUIET_SLEEP_MAX_MS = 1000;

struct QuietRule {
    std::uint32_t passes = 0;  // passes in a row that changed nothing unforeseen
    bool redraw_next = true;   // the next pass has something to draw
};

inline void quiet_rule_reset(QuietRule& quiet) {
    quiet = QuietRule{};
}

// After a paced pass: changed, whether it changed the frame; passes_to_redraw, the
// firmware's count of passes until it next draws by itself (core_passes_to_redraw).
inline void quiet_rule_pass(QuietRule& quiet, bool took_key, bool changed,
                            std::uint32_t passes_to_redraw) {
    if (took_key || (changed && !quiet.redraw_next)) {
        quiet.passes = 0;
    } else if (quiet.passes < QUIET_PASSES) {
        ++quiet.passes;
    }
    quiet.redraw_next = passes_to_redraw == 1;
}

inline bool quiet_rule_quiet(const QuietRule& quiet) {
    return quiet.passes >= QUIET_PASSES;
}

// Quiet, when the host next has to wake: the start of the pass that draws, passes_to_redraw
// passes on the grid from next_start, but no later than QUIET_SLEEP_MAX_MS from now.
inline std::int64_t quiet_rule_wake(std::int64_t next_start, std::int64_t period,
                                    std::uint32_t passes_to_redraw, std::int64_t now) {
    const std::int64_t ahead = (static_cast<std::int64_t>(passes_to_redraw) - 1) * period;
    const std::int64_t wake = next_start + (ahead > 0 ? ahead : 0);
    return wake < now + QUIET_SLEEP_MAX_MS ? wake : now + QUIET_SLEEP_MAX_MS;
}
