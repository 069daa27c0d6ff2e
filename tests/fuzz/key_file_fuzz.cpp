// Fuzz target for key script files: the input as a file given to --keys @FILE, read for the
// headless runner and for the window. A refusal is one line naming the file and leaves the
// options as they were; whatever is accepted holds signals that fill the sample memory with
// codes the ADC can give.
#include <array>
#include <cstdint>

#include "acquisition/signal.h"
#include "app/core.h"
#include "fuzz_harness.h"
#include "host/common/options/key_script_file.h"

namespace {

void check_signal(const SignalSource& source) {
    static std::array<std::uint16_t, SAMPLE_COUNT> memory;
    signal_fill(source, memory);
    for (const std::uint16_t code : memory) {
        fuzz_check(code <= SIGNAL_VALUE_MAX, "every sample is a code 0..4095");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = fuzz_scratch_file("session.keys", data, size);
    for (const FrontEnd front : {FRONT_HEADLESS, FRONT_SDL}) {
        HostOptions options;
        options.front = front;
        options.script.resize(2);
        options.passes = 7;
        std::string error;
        if (!read_key_script_file(path, options, error)) {
            fuzz_check_error_line(error);
            fuzz_check(error.find(path) != std::string::npos, "a key file's error names the file",
                       error);
            fuzz_check(options.script.size() == 2 && options.passes == 7,
                       "a refused key file leaves the options as they were");
            continue;
        }
        fuzz_check(options.power_on.battery <= BATTERY_STATE_MAX, "the battery state is 0..4");
        check_signal(options.power_on.signal);
        for (const SignalSource& source : options.signals) check_signal(source);
        for (const ScriptStep& step : options.script) {
            fuzz_check(step.new_signal <= options.signals.size(),
                       "a signal change names a signal the file gave");
        }
    }
    return 0;
}
