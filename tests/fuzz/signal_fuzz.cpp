// Fuzz target for the --signal reader: the input as a SPEC and as the content of a signal
// file. Whatever either accepts must fill the sample memory with codes the ADC can give;
// whatever they refuse is refused on one line with the source left as it was.
#include <array>
#include <cstdint>
#include <string_view>

#include "acquisition/signal.h"
#include "fuzz_harness.h"
#include "host/common/options/signal_option.h"

namespace {

// A source no reader makes, so that any change a refusal left behind shows.
SignalSource untouched() {
    SignalSource s;
    s.kind = SIGNAL_SQUARE;
    s.period = 77;
    s.min = 11;
    s.max = 3333;
    s.phase = 5;
    s.duty = 13;
    s.seed = 99;
    s.level = 4000;
    s.count = 3;
    s.table[0] = 1;
    s.table[1] = 2;
    s.table[2] = 3;
    return s;
}

bool same(const SignalSource& a, const SignalSource& b) {
    return a.kind == b.kind && a.period == b.period && a.min == b.min && a.max == b.max &&
           a.phase == b.phase && a.duty == b.duty && a.seed == b.seed && a.level == b.level &&
           a.count == b.count && a.table == b.table;
}

void check_read(const std::optional<std::string>& error, const SignalSource& out) {
    if (error) {
        fuzz_check_error_line(*error);
        fuzz_check(same(out, untouched()), "a refused signal leaves the source as it was");
        return;
    }
    if (out.kind == SIGNAL_TABLE) {
        fuzz_check(out.count >= 1 && out.count <= SIGNAL_TABLE_SIZE, "a table holds 1..4096");
    }
    static std::array<std::uint16_t, SAMPLE_COUNT> memory;
    signal_fill(out, memory);
    for (const std::uint16_t code : memory) {
        fuzz_check(code <= SIGNAL_VALUE_MAX, "every sample is a code 0..4095");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SignalSource option = untouched();
    check_read(parse_signal_option(text, option), option);

    SignalSource file = untouched();
    check_read(read_signal_file(fuzz_scratch_file("signal.txt", data, size), file), file);
    return 0;
}
