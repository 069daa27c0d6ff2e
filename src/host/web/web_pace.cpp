#include "host/web/web_pace.h"

#include "host/common/workbench/pass_grid.h"
#include "host/web/web_clock.h"

WebPace web_pace;

namespace {

// How late a pass may run and still keep its place on the grid: the page sleeps through
// passes that change no pixel for at most about a second. A pass later than that (a stall,
// a hidden tab) starts a new grid.
constexpr std::int64_t LATE_PASS_MAX_MS = 1500;

// After a pass at start that slept: nothing runs, and the kept screen shows, for the slept time.
void hold_for_sleep(std::int64_t start) {
    const std::uint32_t slept = web_clock_take_slept_ms();
    if (slept != 0) web_pace.held_until = start + slept;
}

}  // namespace

void web_pace_power_on(const PowerOnOptions& options, std::int64_t now_ms) {
    const std::int64_t pass_ms = web_pace.pass_ms;
    const bool fast_forward = web_pace.fast_forward;
    void (*after_pass)(bool) = web_pace.after_pass;
    web_pace = WebPace{};
    web_pace.after_pass = after_pass;
    web_pace.pass_ms = pass_ms;
    web_pace.fast_forward = fast_forward;
    host_screen_reset();
    web_clock_use_live();
    core_power_on(options);
    hold_for_sleep(now_ms);
}

std::uint32_t web_pace_run(std::int64_t now_ms, WebMsClock clock, double budget_ms) {
    repeat_poll(web_pace.repeat, now_ms, core_push_key);
    const double stop_at = clock() + budget_ms;
    std::uint32_t ran = 0;
    bool took_key = false;
    while (now_ms >= web_pace.held_until) {
        const bool unpaced = web_pace.pass_ms == 0 || web_pace.fast_forward;
        std::int64_t start = now_ms;
        if (unpaced) {
            if (ran != 0 && clock() >= stop_at) break;
        } else {
            const std::int64_t due = web_pace_next_start();
            if (due != 0 && due <= now_ms && now_ms - due <= LATE_PASS_MAX_MS) {
                start = due;
            } else if (!pass_grid_due(web_pace.next_start, now_ms, web_pace.pass_ms,
                                      took_key || core_key_pending())) {
                break;
            }
        }
        const std::uint64_t taken = core_keys_taken();
        core_run_pass();
        ++ran;
        ++web_pace.passes;
        web_pace.last_period = web_pace.last_start != 0 ? start - web_pace.last_start : 0;
        web_pace.last_start = start;
        took_key = core_keys_taken() != taken;
        if (web_pace.after_pass != nullptr) web_pace.after_pass(took_key);
        hold_for_sleep(start);
        if (unpaced) {
            // Fast-forward's passes are off the grid: the next paced one starts a new one.
            web_pace.next_start = 0;
            if (web_pace.held_until <= start) web_pace.held_until = 0;
            continue;
        }
        pass_grid_step(web_pace.next_start, start, web_pace.pass_ms);
    }
    return ran;
}

std::int64_t web_pace_next_start() {
    if (web_pace.next_start == 0) return web_pace.held_until;
    return web_pace.next_start > web_pace.held_until ? web_pace.next_start
                                                     : web_pace.held_until;
}

bool web_pace_showing_held(std::int64_t now_ms) {
    return now_ms < web_pace.held_until;
}
