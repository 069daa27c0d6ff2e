// Whether the firmware's frame changed since the last look: what a paced host tells the quiet
// rule after each pass. Compared pixel for pixel rather than by the host bitmap's serial,
// which counts stores: a pass may store a pixel and put it back.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/core.h"

struct FrameWatch {
    bool valid = false;
    std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT> seen{};
};

inline void frame_watch_reset(FrameWatch& watch) {
    watch.valid = false;
}

// True when the frame differs from the last call's (or on the first call since a reset).
inline bool frame_watch_changed(FrameWatch& watch) {
    const auto frame = core_frame();
    const bool changed = !watch.valid || !std::equal(frame.begin(), frame.end(), watch.seen.begin());
    if (changed) std::copy(frame.begin(), frame.end(), watch.seen.begin());
    watch.valid = true;
    return changed;
}
