// The trigger search: the first crossing of the level vt in the slope's direction, with a
// hysteresis band of trig_sens rows each side, over samples 150..3795.
#pragma once

void trigger_search();
