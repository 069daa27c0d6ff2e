// Animated GIF recordings of the screen through giflib: lossless, since the LCD shows far
// fewer than 256 colours. A frame equal to the one before only lengthens its delay, and each
// frame holds only the rectangle that changed, drawn over the last, so a menu tour stays
// small. The file appears whole or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/files/output_file.h"
#include "host/common/files/png_writer.h"

class GifWriter {
   public:
    GifWriter();
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // false and a one-line error when path cannot be written.
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return open_; }
    // A frame (RGB, top line first) shown for delay_ms; delays are kept to the centisecond
    // in sum, so many short frames add up to the right length.
    bool add_frame(const ScreenRgb& rgb, std::uint32_t delay_ms);
    // Writes the last frame and the end of the file, and puts it in place.
    bool close(std::string& error);
    // Writes the last frame and the end of the file but leaves the file to the caller, who
    // commits it with its other outputs (commit_outputs); null and the error on failure, or
    // null with no error when nothing was open.
    OutputFile* finish(std::string& error);
    // Frames written so far (equal neighbours counted once).
    std::uint32_t frames() const { return frames_; }

   private:
    bool emit(const ScreenRgb& frame, std::uint32_t delay_cs);
    void write_pending(bool last);

    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    OutputFile file_;
    std::string path_;
    bool open_ = false;
    bool failed_ = false;
    bool have_pending_ = false;
    bool have_shown_ = false;
    ScreenRgb pending_{};  // the frame not yet written, waiting for its full delay
    ScreenRgb shown_{};    // what a viewer shows after the frames written so far
    std::uint64_t pending_ms_ = 0;
    std::uint64_t written_ms_ = 0;  // the time the written frames cover, rounded
    std::uint64_t total_ms_ = 0;
    std::uint32_t frames_ = 0;
};
