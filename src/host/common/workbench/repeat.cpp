#include "host/common/workbench/repeat.h"

void repeat_press(ButtonRepeat& repeat, KeyCode key, std::int64_t now_ms, KeySink push) {
    repeat.held_key = key;
    repeat.repeat_state = REPEAT_DELAY;
    repeat.due_ms = now_ms + REPEAT_DELAY_MS;
    push(key);
}

void repeat_stop(ButtonRepeat& repeat) {
    repeat.held_key = KEY_NONE;
    repeat.repeat_state = REPEAT_IDLE;
}

void repeat_poll(ButtonRepeat& repeat, std::int64_t now_ms, KeySink push) {
    if (repeat.repeat_state == REPEAT_IDLE || now_ms < repeat.due_ms) return;
    push(repeat.held_key);
    repeat.repeat_state = REPEAT_RUNNING;
    // The next tick keeps to the grid of the first one, so a wake-up a few ms late does not
    // drift the count; after a long stall (a blocked event loop) it restarts from now, as a
    // platform timer does, instead of pushing the missed ticks in a burst.
    repeat.due_ms += REPEAT_PERIOD_MS;
    if (repeat.due_ms <= now_ms) repeat.due_ms = now_ms + REPEAT_PERIOD_MS;
}

std::int64_t repeat_wait_ms(const ButtonRepeat& repeat, std::int64_t now_ms) {
    if (repeat.repeat_state == REPEAT_IDLE) return -1;
    return repeat.due_ms > now_ms ? repeat.due_ms - now_ms : 0;
}
