#include "host/common/seam/host_screen.h"

RecursiveLock screen_lock;
std::array<std::uint8_t, HOST_BITMAP_BYTES> host_bitmap{};
std::uint64_t host_bitmap_serial = 0;

// The caller holds screen_lock: the firmware draws every pixel inside an operation's hold,
// so taking the lock again here for each pixel would only repeat what is already true.
void host_put_pixel(std::uint32_t colour, std::uint16_t row, std::uint16_t column) {
    std::uint8_t* p = &host_bitmap[row * HOST_ROW_BYTES + column * 3];
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
    ++host_bitmap_serial;
}

void host_screen_reset() {
    ScopedLock guard(screen_lock);
    // Only host_put_pixel stores into the bitmap and each store counts, so at serial 0 it is
    // still black; a run's start then leaves its pages for the first drawing to touch.
    if (host_bitmap_serial != 0) host_bitmap.fill(0);
    host_bitmap_serial = 0;
}
