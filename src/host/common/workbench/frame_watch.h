// Whether the firmware's frame changed since the last look: what a paced host tells the quiet
// rule after each pass. Compared pixel for pixel rather than by the host bitmap's serial,
// which counts stores: a pass may store a pixel and put it back. But where nothing was stored
// since the last look (most passes of a steady screen) the frame is as it was, and the
// comparison is spared.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/core.h"
#include "host/common/seam/host_screen.h"
#include "host/common/seam/same_bytes.h"

struct FrameWatch {
    bool valid = false;
    ScreenMark stores;  // at the last look
    std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT> seen{};
};

inline void frame_watch_reset(FrameWatch& watch) {
    watch.valid = false;
}

// True when the frame differs from the last call's (or on the first call since a reset).
inline bool frame_watch_changed(FrameWatch& watch) {
    if (!host_screen_stored_since(watch.stores) && watch.valid) return false;
    const auto frame = core_frame();
    const bool changed =
        !watch.valid || !same_bytes(frame.data(), watch.seen.data(), sizeof watch.seen);
    if (changed) std::copy(frame.begin(), frame.end(), watch.seen.begin());
    watch.valid = true;
    return changed;
}
