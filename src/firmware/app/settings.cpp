/*
 * Reset restores the member defaults, which leave every item's redraw pending.
 */
#include "app/settings.h"

Settings settings;
Requests requests;
BlinkState blink;

void settings_reset() {
    settings = Settings{};
    requests = Requests{};
    blink = BlinkState{};
}
