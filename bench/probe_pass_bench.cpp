// A default main-loop pass (AUTO, RUN) with and without a probe attached, side by side in one
// run: what a fresh capture of the 4096 samples adds to a pass. The probe is a 1 kHz, 2 Vpp
// sine, as --probe sine gives it.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/main_loop.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"

namespace {

void start(std::shared_ptr<const ProbeSignal> probe) {
    host_probe_attach(std::move(probe), [] {
        return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
    });
    firmware_reset();
    firmware_startup();
    for (int i = 0; i < 50; ++i) firmware_pass();
}

void BM_PassWithoutProbe(benchmark::State& state) {
    start(nullptr);
    for (auto _ : state) firmware_pass();
}
BENCHMARK(BM_PassWithoutProbe)->Unit(benchmark::kMicrosecond);

void BM_PassWithProbeSine(benchmark::State& state) {
    start(std::make_shared<const ProbeSignal>());
    for (auto _ : state) firmware_pass();
    host_probe_attach(nullptr);
}
BENCHMARK(BM_PassWithProbeSine)->Unit(benchmark::kMicrosecond);

// The capture alone: 4096 samples of the sine turned into ADC codes.
void BM_ProbeSample(benchmark::State& state) {
    const ProbeSignal sine;
    std::array<std::uint16_t, 4096> memory{};
    std::int64_t t0 = 0;
    for (auto _ : state) {
        probe_sample(sine, t0, 4, 8, 110, memory);
        t0 += 82'920'000;
        benchmark::DoNotOptimize(memory.data());
    }
}
BENCHMARK(BM_ProbeSample)->Unit(benchmark::kMicrosecond);

}  // namespace
