// The trigger search: the first crossing of the level vt in the slope's direction, with a
// hysteresis band of trig_sens rows each side, over samples 150..3795.
#pragma once

// The last sample index a trigger can be found at, plus one: a window of 300 samples from
// trig_pos with x_pos 150 still ends inside the buffer. trig_pos holds it when nothing fired,
// and X.POS stays below it minus trig_pos.
inline constexpr int TRIGGER_SEARCH_END = 3796;

void trigger_search();
