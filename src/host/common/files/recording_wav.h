// WAV files read as a recording in volts: PCM with 8-bit (unsigned), 16-, 24- or 32-bit
// (signed) integer samples or 32- or 64-bit float samples, plain or in the extensible format, any
// number of channels of which one is played, packed as the bit depth says (a block align
// that disagrees is refused). Full scale (an integer sample's largest magnitude, or 1.0 in
// float) stands for full_scale volts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/common/seam/probe.h"

inline constexpr std::size_t WAV_MAX_BYTES = 256u << 20;

// Reads path into out, playing channel (1-based). Errors name the file and the byte offset
// of what is wrong.
std::optional<std::string> read_wav_recording(const std::string& path, std::uint32_t channel,
                                              double full_scale, Recording& out);
