// Fuzz target for the --probe reader. The input's first line is the SPEC; what follows it is
// a file, and "@@" in the SPEC stands for that file's path, so that a recording's items
// ("csv:@@,channel=2,offset=1") meet real file content. A refusal is one line with the probe
// left as it was; an accepted probe gives finite volts and samples at every range.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "fuzz_harness.h"
#include "host/common/options/probe_option.h"

namespace {

ProbeSignal untouched() {
    ProbeSignal p;
    p.kind = PROBE_DC;
    p.freq = 123;
    p.offset = 4.5;
    p.seed = 77;
    p.recording.volts = {1.5f};
    return p;
}

bool same(const ProbeSignal& a, const ProbeSignal& b) {
    return a.kind == b.kind && a.freq == b.freq && a.vpp == b.vpp && a.offset == b.offset &&
           a.phase == b.phase && a.duty == b.duty && a.noise == b.noise && a.seed == b.seed &&
           a.recording.volts == b.recording.volts && a.recording.path == b.recording.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    std::string probe_text(input.substr(0, line_end));
    const std::size_t file_at = line_end == input.npos ? size : line_end + 1;
    const std::string& path = fuzz_scratch_file("recording", data + file_at, size - file_at);
    for (std::size_t at = probe_text.find("@@"); at != probe_text.npos;
         at = probe_text.find("@@", at + path.size())) {
        probe_text.replace(at, 2, path);
    }

    ProbeSignal probe = untouched();
    if (const auto error = parse_probe_option(probe_text, probe)) {
        fuzz_check_error_line(*error);
        fuzz_check(same(probe, untouched()), "a refused probe is left as it was");
        return 0;
    }
    for (const std::int64_t t_ns :
         {std::int64_t{0}, std::int64_t{777'777}, std::int64_t{86'400'000'000'000}}) {
        fuzz_check(std::isfinite(probe_volts(probe, t_ns)), "the tip's volts are finite");
    }
    // The most sensitive range and the slowest time base, the least sensitive and the
    // fastest: one short capture each.
    std::vector<std::uint16_t> memory(64);
    const std::uint16_t vdiv_last = static_cast<std::uint16_t>(uv_per_row.size() - 1);
    const std::uint16_t tdiv_last = static_cast<std::uint16_t>(ns_per_column.size() - 1);
    for (const auto& [vdiv, tdiv] : {std::pair<std::uint16_t, std::uint16_t>{0, tdiv_last},
                                     std::pair<std::uint16_t, std::uint16_t>{vdiv_last, 0}}) {
        probe_sample(probe, 1'000'000, vdiv, tdiv, 100, memory);
        for (const std::uint16_t code : memory) {
            fuzz_check(code <= SIGNAL_VALUE_MAX, "every sample is a code 0..4095");
        }
    }
    return 0;
}
