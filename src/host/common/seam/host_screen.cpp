#include "host/common/seam/host_screen.h"

#include "app/core.h"

RecursiveLock screen_lock;
std::array<std::uint8_t, HOST_BITMAP_BYTES> host_bitmap{};
std::uint64_t host_bitmap_serial = 0;
std::uint64_t host_screen_resets = 0;

namespace {

// Whether each store reaches host_bitmap; without, whether the bitmap was made from the frame
// since the last reset, and the serial then.
struct ScreenCopy {
    bool mirror = true;
    bool made = false;
    std::uint64_t made_at = 0;
};
ScreenCopy copy;

void store_host(std::uint8_t* p, std::uint32_t colour) {
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
}

}  // namespace

// The caller holds screen_lock: the firmware draws every pixel inside an operation's hold,
// so taking the lock again here for each pixel would only repeat what is already true.
void host_put_pixel(std::uint32_t colour, std::uint16_t row, std::uint16_t column) {
    ++host_bitmap_serial;
    if (copy.mirror) store_host(&host_bitmap[row * HOST_ROW_BYTES + column * 3], colour);
}

void host_screen_mirror(bool on) {
    ScopedLock guard(screen_lock);
    // Turned on again, the copy starts from the frame as it is.
    if (on) host_bitmap_sync();
    copy.mirror = on;
}

void host_bitmap_sync() {
    ScopedLock guard(screen_lock);
    if (copy.mirror || (copy.made && copy.made_at == host_bitmap_serial)) return;
    const auto frame = core_frame();
    for (std::size_t i = 0; i < frame.size(); ++i) {
        store_host(&host_bitmap[i * 3], lcd_to_host(frame[i]));
    }
    copy.made = true;
    copy.made_at = host_bitmap_serial;
}

bool host_screen_stored_since(ScreenMark& mark) {
    ScopedLock guard(screen_lock);
    const bool stored =
        !mark.valid || mark.serial != host_bitmap_serial || mark.resets != host_screen_resets;
    mark = {true, host_bitmap_serial, host_screen_resets};
    return stored;
}

void host_screen_reset() {
    ScopedLock guard(screen_lock);
    // Only host_put_pixel stores into the bitmap and each store counts, so at serial 0 it is
    // still black; a run's start then leaves its pages for the first drawing to touch.
    if (host_bitmap_serial != 0) host_bitmap.fill(0);
    host_bitmap_serial = 0;
    ++host_screen_resets;
    copy.made = false;
}
