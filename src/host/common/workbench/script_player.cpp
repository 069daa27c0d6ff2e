/*
 * Walks the steps by index, one call per pass: a key step is left at once, an idle step after its
 * count runs out.
 */
#include "host/common/workbench/script_player.h"

void ScriptPlayer::skip_empty() {
    while (at_ < steps_.size()) {
        const ScriptStep& s = steps_[at_];
        if (s.key != KEY_NONE) return;
        if (!entered_) {
            idle_left_ = s.passes;
            entered_ = true;
        }
        if (idle_left_ > 0) return;
        // Drops idle steps of 0 passes, so next_pass never decrements from 0.
        ++at_;
        entered_ = false;
    }
}

KeyCode ScriptPlayer::next_pass() {
    skip_empty();
    if (done()) return KEY_NONE;
    const ScriptStep& s = steps_[at_];
    if (s.key != KEY_NONE) {
        ++at_;
        return s.key;
    }
    if (--idle_left_ == 0) {
        ++at_;
        entered_ = false;
    }
    return KEY_NONE;
}
