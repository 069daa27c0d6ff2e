#include "acquisition/capture.h"

#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "app/settings.h"
#include "platform/platform.h"

namespace {

// A capture that may be put back lands here first, so that the memory it replaces is still
// whole if no probe is attached.
std::array<std::uint16_t, SAMPLE_COUNT> incoming{};

// What the capture replaced: a triggered mode that waits for its trigger keeps showing, and
// measuring, the previous sweep, as a real scope's memory keeps its last triggered
// acquisition.
struct ReplacedSweep {
    std::array<std::uint16_t, SAMPLE_COUNT> samples{};
    std::uint16_t trig_pos = 0;
    std::uint8_t sweep_done = 0;
    MemorySource source{};
};
ReplacedSweep replaced;

}  // namespace

#if defined(__GNUC__)
// A host built before the probe existed need not implement the call: this default, which a
// host's own definition replaces at link time, attaches no probe.
[[gnu::weak]] bool host_capture(const CaptureRequest&, std::span<std::uint16_t>) {
    return false;
}
#endif

bool capture_fresh(bool keep_replaced) {
    const CaptureRequest request{settings.vdiv, settings.tdiv, settings.y_pos,
                                 settings.fout_index};
    if (!keep_replaced) {
        // Straight into the memory: a host without a probe leaves it untouched, and no copy
        // of 8 KB a pass is made that nothing will put back.
        if (!host_capture(request, sample_buffer.s)) return false;
    } else {
        if (!host_capture(request, incoming)) return false;
        replaced.samples = sample_buffer.s;
        replaced.trig_pos = acq.trig_pos;
        replaced.sweep_done = acq.sweep_done;
        replaced.source = memory_source;
        sample_buffer.s = incoming;
    }
    memory_source = {1, settings.y_pos};
    return true;
}

void capture_restore() {
    sample_buffer.s = replaced.samples;
    acq.trig_pos = replaced.trig_pos;
    acq.sweep_done = replaced.sweep_done;
    memory_source = replaced.source;
}
