#include "app/key_queue.h"

#include "platform/platform.h"

KeyQueue key_queue;

void key_push(KeyCode key) {
    ScopedLock guard(screen_lock);
    key_queue.key_slots[key_queue.key_wr] = key;
    const std::int32_t next = key_queue.key_wr + 1 == 3 ? 0 : key_queue.key_wr + 1;
    // With the ring full the key stays written but unaccepted; the next push overwrites it.
    if (next != key_queue.key_rd) key_queue.key_wr = next;
}

KeyCode key_pop() {
    ScopedLock guard(screen_lock);
    if (key_queue.key_rd == key_queue.key_wr) return KEY_NONE;
    const auto key = static_cast<KeyCode>(key_queue.key_slots[key_queue.key_rd]);
    key_queue.key_rd = key_queue.key_rd + 1 == 3 ? 0 : key_queue.key_rd + 1;
    return key;
}

void key_queue_reset() {
    ScopedLock guard(screen_lock);
    key_queue = KeyQueue{};
}
