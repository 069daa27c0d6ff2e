// Main-loop passes as the headless runner runs them: default settings, AUTO, RUN, after the
// start-up sequence and a few warm-up passes.
#include <benchmark/benchmark.h>

#include "acquisition/samples.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "display/lcd.h"
#include "measure/measurements.h"

namespace {

void start_firmware() {
    firmware_reset();
    firmware_startup();
    for (int i = 0; i < 50; ++i) firmware_pass();
}

void BM_FirmwarePassAutoRun(benchmark::State& state) {
    start_firmware();
    for (auto _ : state) firmware_pass();
}
BENCHMARK(BM_FirmwarePassAutoRun)->Unit(benchmark::kMicrosecond);

// The whole start-up: logo, three text lines, test signal, clear and graticule.
void BM_FirmwareStartup(benchmark::State& state) {
    for (auto _ : state) {
        firmware_reset();
        firmware_startup();
    }
}
BENCHMARK(BM_FirmwareStartup)->Unit(benchmark::kMicrosecond);

// The computation of one measurement over the test signal; the drawing is not included.
void BM_MeasureCompute(benchmark::State& state) {
    firmware_reset();
    fill_test_signal();
    settings.meas_kind = static_cast<std::uint16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(measure_compute());
}
BENCHMARK(BM_MeasureCompute)->DenseRange(MEAS_FREQN, MEAS_VAVG_DC)->Unit(benchmark::kMicrosecond);

}  // namespace
