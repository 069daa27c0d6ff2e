// The panel refresh: status lines, right-hand labels and popups, readouts, sensitivity band,
// markers and the X.POS bar, each drawn only when its redraw request is pending.
#pragma once

extern char file_no_text[4];  // three digits of the file number shown by F.SAVE / F.LOAD

void panel_refresh();
void panel_reset();
