/*
 * Looks at a recording's own fields first, then plays a copy of it through a probe and checks the
 * volts at several times; the first property that fails ends the run.
 */
#include "recording_check.h"

#include <cmath>
#include <cstdint>

#include "fuzz_harness.h"

void check_recording(const Recording& recording) {
    fuzz_check(!recording.volts.empty(), "a recording holds values");
    for (const float v : recording.volts) fuzz_check(std::isfinite(v), "every value is finite");
    // isfinite turns away NaN and infinity, and the second test turns away zero and negative
    // steps.
    fuzz_check(std::isfinite(recording.interval) && recording.interval > 0,
               "the interval is finite and positive");
    fuzz_check(std::isfinite(recording.start), "the start time is finite");
    ProbeSignal probe;
    probe.kind = PROBE_RECORDING;
    probe.recording = recording;
    // The start, a moment in, and a long run's end (a day, then about a year).
    for (const std::int64_t t_ns :
         {std::int64_t{0}, std::int64_t{1'234'567}, std::int64_t{86'400'000'000'000},
          std::int64_t{31'557'600'000'000'000}}) {
        fuzz_check(std::isfinite(probe_volts(probe, t_ns)), "the tip's volts are finite");
    }
}
