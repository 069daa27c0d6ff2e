// What every recording a reader accepts must be for the probe to play it: some values, all
// finite, a finite positive interval, and so finite volts at the tip at any time.
#pragma once

#include "host/common/seam/probe.h"

void check_recording(const Recording& recording);
