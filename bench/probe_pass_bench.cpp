// A default main-loop pass (AUTO, RUN) with and without a probe attached, side by side in one
// run: what a fresh capture of the 4096 samples adds to a pass. The probe is a 1 kHz, 2 Vpp
// sine, as --probe sine gives it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "acquisition/samples.h"
#include "app/main_loop.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/files/recording_loop.h"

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

// A recording's capture at a time base, in each loop mode: a 440 Hz tone at 48 kHz for a
// second (its loop never comes round within a fast capture, many times within a slow one)
// and a 1 kHz square of 400 values at 10 us (its loop comes round within most captures).
// Arguments: the recording (0 tone, 1 square), the loop mode, the T/div index.
void BM_ProbeSampleRecording(benchmark::State& state) {
    ProbeSignal p;
    p.kind = PROBE_RECORDING;
    Recording& r = p.recording;
    r.format = "wav";
    if (state.range(0) == 0) {
        r.interval = 1 / 48000.0;
        r.volts.resize(48000);
        for (std::size_t i = 0; i < r.volts.size(); ++i) {
            r.volts[i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
        }
    } else {
        r.interval = 1e-5;
        r.volts.resize(400);
        for (std::size_t i = 0; i < r.volts.size(); ++i) r.volts[i] = i % 100 < 50 ? 1.0f : -1.0f;
    }
    choose_recording_loop(r, static_cast<RecordingLoop>(state.range(1)));
    const auto tdiv = static_cast<std::uint16_t>(state.range(2));
    std::array<std::uint16_t, 4096> memory{};
    std::int64_t t0 = 0;
    for (auto _ : state) {
        probe_sample(p, t0, 4, tdiv, 110, memory);
        t0 += 4096 * static_cast<std::int64_t>(ns_per_column[tdiv]) + 920'000;
        benchmark::DoNotOptimize(memory.data());
    }
}
BENCHMARK(BM_ProbeSampleRecording)
    ->ArgsProduct({{0, 1}, {LOOP_PERIOD, LOOP_WHOLE, LOOP_OFF}, {0, 8, 14, 21}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
