#include "host/runner/gif_recording.h"

#include <algorithm>
#include <memory>

#include "host/common/files/gif_writer.h"
#include "host/common/seam/host_clock.h"
#include "host/common/files/png_writer.h"

namespace {

struct GifRecording {
    GifWriter writer;
    std::uint32_t every = 1;
    std::uint32_t passes = 0;    // since the last frame
    std::uint64_t frame_ms = 0;  // the time those passes take
    std::uint64_t clock_ms = 0;  // the virtual clock at the last pass
    bool started = false;        // a pass has run
    bool have_frame = false;
    ScreenRgb frame{};  // its delay is known once the next frame is taken
};

// Made on open: its frames are most of a megabyte, which a run without --gif should neither
// construct nor touch.
std::unique_ptr<GifRecording> recording;

}  // namespace

bool gif_recording_open(const HostOptions& options, std::string& error) {
    recording = std::make_unique<GifRecording>();
    recording->every = options.gif_every;
    return recording->writer.open(options.gif, error);
}

void gif_recording_pass() {
    GifRecording& gif = *recording;
    const std::uint64_t now = host_clock_virtual_ms();
    // The start-up's own wait is not part of the first pass.
    const std::uint64_t slept = gif.started ? now - gif.clock_ms : 0;
    gif.started = true;
    gif.clock_ms = now;
    gif.frame_ms += std::max<std::uint64_t>(slept, DEFAULT_PASS_MS);
    if (++gif.passes < gif.every) return;
    if (gif.have_frame) gif.writer.add_frame(gif.frame, static_cast<std::uint32_t>(gif.frame_ms));
    host_bitmap_to_rgb(gif.frame);
    gif.have_frame = true;
    gif.passes = 0;
    gif.frame_ms = 0;
}

OutputFile* gif_recording_finish(std::string& error) {
    if (!recording) return nullptr;
    GifRecording& gif = *recording;
    if (gif.have_frame) {
        const std::uint64_t ms = gif.passes > 0 ? gif.frame_ms : gif.every * DEFAULT_PASS_MS;
        gif.writer.add_frame(gif.frame, static_cast<std::uint32_t>(ms));
    }
    return gif.writer.finish(error);
}

void gif_recording_discard() {
    recording.reset();
}
