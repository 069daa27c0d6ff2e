// Fuzz target for the CSV recording reader: the input as a CSV file, played from its first
// value column and from its second. A refusal is one line; an accepted file is a recording
// the probe can play.
#include <cstdint>
#include <string_view>

#include "fuzz_harness.h"
#include "host/common/files/recording_csv.h"
#include "recording_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch_file("take.csv", data, size);
    for (const std::string_view channel : {"", "2"}) {
        Recording recording;
        if (const auto error = read_csv_recording(path, channel, recording)) {
            fuzz_check_error_line(*error);
        } else {
            check_recording(recording);
        }
    }
    return 0;
}
