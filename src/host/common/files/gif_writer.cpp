/*
 * Encodes a run of RGB screens as an animated GIF through giflib, into the stream of an
 * OutputFile. add_frame holds back one frame until a different one arrives, since only then is its
 * delay known; write_pending turns the held time into centiseconds, and emit encodes the part that
 * changed. A failure stays in failed_, which stops further frames and makes finish discard the
 * file. The calls run open, add_frame for each screen, then close or finish.
 */
#include "host/common/files/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr int MAX_COLOURS = 256;
constexpr std::uint64_t MAX_DELAY_CS = 65535;  // the field is 16 bits

// giflib's output callback: a count below length tells it that the write failed.
int write_bytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), out));
}

// Packs a pixel into one number, red highest, so that one test compares a colour: 1, 2, 3 gives
// 0x010203.
std::uint32_t pixel(const ScreenRgb& rgb, int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * LCD_WIDTH + x) * 3];
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

}  // namespace

struct GifWriter::Encoder {
    GifFileType* gif = nullptr;
};

GifWriter::GifWriter() : encoder_(std::make_unique<Encoder>()) {}

// Closing can still write through write_bytes, so it must come before file_ is destroyed and its
// stream with it.
GifWriter::~GifWriter() {
    if (encoder_->gif != nullptr) EGifCloseFile(encoder_->gif, nullptr);
}

bool GifWriter::open(const std::string& path, std::string& error) {
    failed_ = have_pending_ = have_shown_ = false;
    pending_ms_ = written_ms_ = total_ms_ = 0;
    frames_ = 0;
    if (!file_.open(path, error)) return false;
    int status = 0;
    encoder_->gif = EGifOpen(file_.stream(), write_bytes, &status);
    if (encoder_->gif == nullptr) {
        error = "cannot start the GIF '" + path + "': " + GifErrorString(status);
        file_.discard();
        return false;
    }
    EGifSetGifVersion(encoder_->gif, true);  // GIF89a: delays and the loop
    path_ = path;
    open_ = true;
    // Without a global palette here, each image has to bring its own.
    failed_ = EGifPutScreenDesc(encoder_->gif, LCD_WIDTH, LCD_HEIGHT, 8, 0, nullptr) == GIF_ERROR;
    // Loop for ever, as viewers and browsers expect of a short recording.
    static constexpr GifByteType LOOP_NAME[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                                'P', 'E', '2', '.', '0'};
    static constexpr GifByteType LOOP_FOREVER[] = {1, 0, 0};
    // A header that fails still lets open return true; add_frame then refuses frames and finish
    // reports the error.
    failed_ =
        failed_ || EGifPutExtensionLeader(encoder_->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(encoder_->gif, sizeof LOOP_NAME, LOOP_NAME) == GIF_ERROR ||
        EGifPutExtensionBlock(encoder_->gif, sizeof LOOP_FOREVER, LOOP_FOREVER) == GIF_ERROR ||
        EGifPutExtensionTrailer(encoder_->gif) == GIF_ERROR;
    return true;
}

bool GifWriter::emit(const ScreenRgb& frame, std::uint32_t delay_cs) {
    // The rectangle that differs from what is shown; the first frame is whole.
    int left = 0, top = 0, right = LCD_WIDTH - 1, bottom = LCD_HEIGHT - 1;
    if (have_shown_) {
        // The edges start inside out, so the first differing pixel sets all four. Differences at
        // (10, 5) and (12, 6) give left 10, top 5, width 3 and height 2.
        left = LCD_WIDTH;
        top = LCD_HEIGHT;
        right = -1;
        bottom = -1;
        for (int y = 0; y < LCD_HEIGHT; ++y) {
            for (int x = 0; x < LCD_WIDTH; ++x) {
                if (pixel(frame, x, y) == pixel(shown_, x, y)) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) {  // only its delay is new: one unchanged pixel carries it
            left = right = top = bottom = 0;
        }
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    std::array<std::uint32_t, MAX_COLOURS> colours{};
    int used = 0;
    std::vector<GifByteType> indices(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(frame, left + x, top + y);
            int i = 0;
            while (i < used && colours[i] != c) ++i;
            if (i == used) {
                // At most 256 colours keeps each index within a byte.
                if (used == MAX_COLOURS) return false;  // not an LCD picture
                colours[used++] = c;
            }
            indices[static_cast<std::size_t>(y) * width + x] = static_cast<GifByteType>(i);
        }
    }
    // giflib takes only powers of two as palette sizes: 5 colours need 8 entries, the spare ones
    // unused.
    int map_size = 2;
    while (map_size < used) map_size *= 2;
    ColorMapObject* map = GifMakeMapObject(map_size, nullptr);
    if (map == nullptr) return false;
    for (int i = 0; i < used; ++i) {
        map->Colors[i] = {static_cast<GifByteType>(colours[i] >> 16),
                          static_cast<GifByteType>(colours[i] >> 8),
                          static_cast<GifByteType>(colours[i])};
    }
    GraphicsControlBlock control{};
    // The old picture must stay, as the next rectangle covers only what changed.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(delay_cs);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(encoder_->gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension,
                               extension) != GIF_ERROR &&
              EGifPutImageDesc(encoder_->gif, left, top, width, height, false, map) != GIF_ERROR;
    for (int y = 0; ok && y < height; ++y) {
        ok = EGifPutLine(encoder_->gif, &indices[static_cast<std::size_t>(y) * width], width) !=
             GIF_ERROR;
    }
    GifFreeMapObject(map);
    shown_ = frame;
    have_shown_ = true;
    ++frames_;
    return ok;
}

void GifWriter::write_pending(bool last) {
    // Whole centiseconds since the start, so rounding does not add up over many frames; the
    // last frame shows for at least one.
    total_ms_ += pending_ms_;
    // Three frames of 16 ms end at 16, 32 and 48 ms, rounded to 2, 3 and 5 cs, so their delays are
    // 2, 1 and 2.
    std::uint64_t cs = (total_ms_ + 5) / 10 - written_ms_ / 10;
    if (last) cs = std::max<std::uint64_t>(cs, 1);
    written_ms_ += cs * 10;
    // A longer delay is split: 70000 cs becomes 65535 and 4465, the second on a one-pixel image.
    while (!failed_ && cs > MAX_DELAY_CS) {
        failed_ = !emit(pending_, MAX_DELAY_CS);
        cs -= MAX_DELAY_CS;
    }
    failed_ = failed_ || !emit(pending_, static_cast<std::uint32_t>(cs));
}

bool GifWriter::add_frame(const ScreenRgb& rgb, std::uint32_t delay_ms) {
    if (!open_ || failed_) return false;
    if (have_pending_ && rgb == pending_) {
        pending_ms_ += delay_ms;
        return true;
    }
    // A failure here belongs to the frame before, not to rgb.
    if (have_pending_) write_pending(false);
    pending_ = rgb;
    pending_ms_ = delay_ms;
    have_pending_ = true;
    return !failed_;
}

bool GifWriter::close(std::string& error) {
    OutputFile* file = finish(error);
    // finish returns null both when nothing was open and on failure; only error tells them apart,
    // so it must come in empty.
    return file == nullptr ? !open_ && error.empty() : file->commit(error);
}

OutputFile* GifWriter::finish(std::string& error) {
    if (!open_) return nullptr;
    open_ = false;
    if (have_pending_ && !failed_) write_pending(true);
    int status = 0;
    // Clears any stale value, so that only an error from closing is named; otherwise the message
    // falls back to EIO.
    errno = 0;
    const bool closed = EGifCloseFile(encoder_->gif, &status) != GIF_ERROR;
    // Keeps the destructor from closing the encoder a second time.
    encoder_->gif = nullptr;
    if (failed_ || !closed) {
        error = "cannot write '" + path_ + "': " + std::strerror(errno != 0 ? errno : EIO);
        file_.discard();
        return nullptr;
    }
    // The file still belongs to this writer, which must outlive the caller's commit.
    return &file_;
}
