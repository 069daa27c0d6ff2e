// The key codes of the six push-buttons and the three-slot ring that carries them from the
// host thread to the firmware thread, guarded by screen_lock.
#pragma once

#include <array>
#include <cstdint>

enum KeyCode : std::uint8_t {
    KEY_NONE = 0,
    KEY_P = 1,
    KEY_M = 2,
    KEY_PLUS = 3,
    KEY_MINUS = 4,
    KEY_LEFT = 5,
    KEY_RIGHT = 6,
};

struct KeyQueue {
    std::array<std::uint8_t, 3> key_slots{};
    std::int32_t key_rd = 0;  // slot of the oldest pending key
    std::int32_t key_wr = 0;  // slot the next accepted key goes to; one slot stays free
};

extern KeyQueue key_queue;

// Host thread: adds a key; when two are already pending the key is dropped.
void key_push(KeyCode key);
// Firmware thread: takes the oldest pending key, or KEY_NONE; never waits.
KeyCode key_pop();
void key_queue_reset();
