// The floor host for benchmarks: the lock exists (the key queue takes it) but pixels are
// neither stored nor locked, no probe is attached, so what remains of a pass is the firmware's own
// work.
#include "platform/platform.h"

RecursiveLock screen_lock;

void host_put_pixel(std::uint32_t, std::uint16_t, std::uint16_t) {}

bool host_capture(const CaptureRequest&, std::span<std::uint16_t>) {
    return false;
}
