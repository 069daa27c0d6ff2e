// Auto-repeat of a held panel button: the press pushes its key at once, the first repeat
// follows REPEAT_DELAY_MS later and then one every REPEAT_PERIOD_MS until the repeat is
// stopped. Free of any window system: the caller supplies the time and the key sink, so the
// event loop drives it with the real clock and the tests with their own.
#pragma once

#include <cstdint>

#include "app/key_queue.h"

inline constexpr std::int64_t REPEAT_DELAY_MS = 250;
inline constexpr std::int64_t REPEAT_PERIOD_MS = 67;

enum RepeatPhase : std::uint8_t {
    REPEAT_IDLE = 0,     // no button held
    REPEAT_DELAY = 1,    // waiting for the first repeat
    REPEAT_RUNNING = 2,  // repeating at the short period
};

struct ButtonRepeat {
    KeyCode held_key = KEY_NONE;
    RepeatPhase repeat_state = REPEAT_IDLE;
    std::int64_t due_ms = 0;  // time of the next repeat while not idle
};

using KeySink = void (*)(KeyCode key);

// A press of the button with key: pushes it and (re)starts the repeat from now_ms.
void repeat_press(ButtonRepeat& repeat, KeyCode key, std::int64_t now_ms, KeySink push);
// Release, focus loss or a keyboard key: no further repeats.
void repeat_stop(ButtonRepeat& repeat);
// Pushes the repeat that is due by now_ms, if any. A late call pushes once, not a burst.
void repeat_poll(ButtonRepeat& repeat, std::int64_t now_ms, KeySink push);
// Milliseconds from now_ms until the next repeat is due (0 when overdue), -1 when idle.
std::int64_t repeat_wait_ms(const ButtonRepeat& repeat, std::int64_t now_ms);
