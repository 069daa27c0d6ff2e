/*
 * Turns one channel of a RIFF WAVE file into a recording in volts. The file is read whole, then
 * one walk over its chunks notes the sample layout and where the samples lie. The layout is
 * checked before any sample is decoded, since the frame size and every sample offset follow from
 * it. The result is built in a local recording and moved out at the end, so an error leaves the
 * caller's recording as it was.
 */
#include "host/common/files/recording_wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"

namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
// The real format then stands in the sub-format field, which needs a fmt chunk of 40 bytes or
// more.
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

// Little-endian, built from the last byte down: bytes 34 12 give 0x1234. At most 4 bytes fit the
// result, and the caller must have checked that they lie inside b.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    }
    return v;
}

// One sample between -1 and 1 (integers: divided by 2^(bits-1)). A float's bytes are read in
// the file's order whatever the machine's, then taken as the number they spell.
double sample_at(const std::string& b, std::size_t at, std::uint16_t format, int bits) {
    if (format == FORMAT_FLOAT && bits == 64) {
        // Two halves, low one first, because le() returns no more than 32 bits.
        const std::uint64_t raw = (std::uint64_t{le(b, at + 4, 4)} << 32) | le(b, at, 4);
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }
    if (format == FORMAT_FLOAT) {
        const std::uint32_t raw = le(b, at, 4);
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return f;
    }
    // 8-bit samples are unsigned with 128 as zero: 0 gives -1, 128 gives 0, 255 gives 127/128.
    if (bits == 8) return (static_cast<int>(le(b, at, 1)) - 128) / 128.0;
    const std::uint32_t raw = le(b, at, bits / 8);
    // For 24 bits this is 8: 0xFFFFFF becomes 0xFFFFFF00, then -1 after the shift back, and
    // -1/2^23 as the result.
    const int unused = 32 - bits;
    // Shifted up and back so the sign bit of the sample becomes the sign of the value.
    const auto value = static_cast<std::int32_t>(raw << unused) >> unused;
    return std::ldexp(static_cast<double>(value), -(bits - 1));
}

}  // namespace

std::optional<std::string> read_wav_recording(const std::string& path, std::uint32_t channel,
                                              double full_scale, Recording& out) {
    const std::string name = "probe file " + quoted_path(path);
    std::string b;
    std::string why;
    if (!read_bounded_file(path, WAV_MAX_BYTES, b, why)) return "cannot read " + name + ": " + why;
    const auto at = [&](std::size_t offset) {
        return name + " byte " + std::to_string(offset) + ": ";
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        return at(0) + "not a RIFF WAVE file";
    }

    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t block_align = 0;
    std::size_t fmt_at = 0;
    std::size_t data_at = 0;
    std::size_t data_size = 0;
    // The first chunk follows the 12-byte RIFF header. The condition keeps each chunk's 8-byte id
    // and size inside the file.
    for (std::size_t pos = 12; pos + 8 <= b.size();) {
        const std::string_view id(b.data() + pos, 4);
        const std::size_t size = le(b, pos + 4, 4);
        const std::size_t body = pos + 8;
        if (id == "fmt ") {
            // 16 bytes reach to the end of the bit depth, the last field read below for the plain
            // formats.
            if (size < 16 || body + size > b.size()) return at(pos) + "short fmt chunk";
            fmt_at = pos;
            format = static_cast<std::uint16_t>(le(b, body, 2));
            channels = static_cast<std::uint16_t>(le(b, body + 2, 2));
            rate = le(b, body + 4, 4);
            block_align = static_cast<std::uint16_t>(le(b, body + 12, 2));
            bits = static_cast<std::uint16_t>(le(b, body + 14, 2));
            if (format == FORMAT_EXTENSIBLE) {
                if (size < 40) return at(pos) + "short extensible fmt chunk";
                format = static_cast<std::uint16_t>(le(b, body + 24, 2));  // the sub-format
            }
        } else if (id == "data") {
            data_at = body;
            // A recorder that stopped early may leave a size past the end: take what is there.
            data_size = std::min(size, b.size() - body);
            // The walk ends at the samples, so a fmt chunk placed after them is not seen and the
            // file is refused.
            break;
        }
        // A body of odd size is followed by a pad byte: size 5 at position 12 puts the next chunk
        // at 12 + 8 + 5 + 1 = 26.
        pos = body + size + (size & 1);
    }
    // Chunks start at byte 12 or later, so 0 can mean "not found".
    if (fmt_at == 0) return at(12) + "no fmt chunk before the data";
    if (data_at == 0) return at(b.size()) + "no data chunk";
    const bool integer_ok =
        format == FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool float_ok = format == FORMAT_FLOAT && (bits == 32 || bits == 64);
    if (!integer_ok && !float_ok) {
        return at(fmt_at + 8) + "format " + std::to_string(format) + " with " +
               std::to_string(bits) +
               "-bit samples is not read (PCM 8, 16, 24 or 32-bit, or 32- or 64-bit float)";
    }
    // With the bit depth already checked, a nonzero channel count makes the frame size nonzero for
    // the division below; the rate is a divisor too.
    if (channels == 0 || rate == 0) return at(fmt_at + 8) + "no channels or no sample rate";
    if (channel < 1 || channel > channels) {
        return name + ": no channel " + std::to_string(channel) + " (the file has " +
               std::to_string(channels) + ")";
    }
    // A frame is one sample of each channel, packed: a block align that says otherwise would
    // put the samples elsewhere than where the bit depth puts them.
    const std::size_t frame = static_cast<std::size_t>(channels) * (bits / 8);
    if (block_align != frame) {
        return at(fmt_at + 20) + "block align " + std::to_string(block_align) + " is not " +
               std::to_string(frame) + ", the bytes of " + std::to_string(channels) +
               (channels == 1 ? " channel" : " channels") + " of " + std::to_string(bits) +
               "-bit samples";
    }
    // Rounds down, so a last frame cut short is dropped: 10 bytes of 16-bit stereo hold 2 frames.
    const std::size_t frames = data_size / frame;
    if (frames == 0) return at(data_at) + "no samples in the data chunk";
    if (frames > RECORDING_MAX_VALUES) {
        return at(data_at) + std::to_string(frames) + " samples a channel, more than " +
               std::to_string(RECORDING_MAX_VALUES) + ", the most a recording holds";
    }

    Recording rec;
    rec.format = "wav";
    rec.path = path;
    rec.channel = std::to_string(channel);
    rec.full_scale = full_scale;
    rec.interval = 1.0 / rate;
    rec.volts.resize(frames);
    // Where the channel sits within a frame: channel 2 of 16-bit samples starts at byte 2.
    const std::size_t offset = static_cast<std::size_t>(channel - 1) * (bits / 8);
    for (std::size_t f = 0; f < frames; ++f) {
        const double s = sample_at(b, data_at + f * frame + offset, format, bits);
        // Written as a negation so that NaN, which fails every comparison, is refused as well.
        if (!(std::abs(s * full_scale) <= RECORDING_MAX_VOLTS)) {
            return at(data_at + f * frame + offset) + "a sample is not finite or beyond " +
                   std::to_string(static_cast<long>(RECORDING_MAX_VOLTS)) + " V";
        }
        rec.volts[f] = static_cast<float>(s * full_scale);
    }
    out = std::move(rec);
    return std::nullopt;
}
