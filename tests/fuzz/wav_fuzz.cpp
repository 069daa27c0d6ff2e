// Fuzz target for the WAV recording reader: the input as a WAV file, channel 1 and 2 played.
// A refusal is one line; an accepted file is a recording the probe can play.
#include <cstdint>

#include "fuzz_harness.h"
#include "host/common/files/recording_wav.h"
#include "recording_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch_file("take.wav", data, size);
    // Full scale above 1 V, so that a float sample near the largest float overflows if scaled
    // carelessly.
    constexpr double FULL_SCALE = 5;
    for (const std::uint32_t channel : {1u, 2u}) {
        Recording recording;
        if (const auto error = read_wav_recording(path, channel, FULL_SCALE, recording)) {
            fuzz_check_error_line(*error);
        } else {
            check_recording(recording);
        }
    }
    return 0;
}
