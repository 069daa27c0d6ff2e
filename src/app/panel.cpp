#include "app/panel.h"
// PLACEHOLDER: to be written.
char file_no_text[4] = "000";
void panel_refresh() {}
void panel_reset() {}
