// The panel refresh: status lines, right-hand labels and popups, readouts, sensitivity band,
// markers and the X.POS bar, each drawn only when its redraw request is pending.
#pragma once

#include <cstdint>

extern char file_no_text[4];  // three digits of the file number shown by F.SAVE / F.LOAD

// Whether a pass that starts at this blink phase draws the selected item highlighted.
constexpr bool blink_lit(std::uint8_t phase) {
    return phase < 21;
}

void panel_refresh();
void panel_reset();
