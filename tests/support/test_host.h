// A recording host for the firmware tests: it stores every pixel the firmware sends in a
// plain array and logs the first calls, keeps a virtual clock, stands in for a probe when a test
// gives it one, and offers a full reset.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

struct HostPixel {
    std::uint32_t colour;
    std::uint16_t row;
    std::uint16_t column;
};

struct TestHost {
    std::array<std::uint32_t, 320 * 240> image{};  // host colour per pixel, y * 320 + x
    std::uint64_t pixel_calls = 0;
    // Pixels stored while the caller did not already hold screen_lock, i.e. outside a
    // drawing operation's hold.
    std::uint64_t pixels_outside_operation = 0;
    // Calls that stored the colour the pixel already had: the firmware sends only changes.
    std::uint64_t unchanged_stores = 0;
    static constexpr int LOG_SIZE = 1 << 17;
    std::array<HostPixel, LOG_SIZE> log{};  // the first LOG_SIZE calls, in order
    std::uint64_t slept_ms = 0;
    std::int64_t calendar_t0 = 1'000'000'000;
    bool stop = false;
    // The probe: null means none attached (host_capture returns false). Every call is
    // counted either way, with the request it was given.
    void (*probe)(const CaptureRequest& request, std::span<std::uint16_t> memory) = nullptr;
    std::uint64_t capture_calls = 0;
    CaptureRequest last_request{};
};

extern TestHost test_host;

// Resets the recording host and every firmware structure to the power-on state.
void reset_all();
// Forgets the pixel calls recorded so far (the image stays).
void clear_host_log();
// Sets every pixel of the frame to value and the host's copy to match, as if drawn, without
// any host call: a screen where every later store that changes a pixel shows in the log.
void fill_frame_and_host(std::uint16_t value);
