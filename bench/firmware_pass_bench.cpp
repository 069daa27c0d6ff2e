// Main-loop passes as the headless runner runs them, one benchmark per kind of session: the
// default AUTO RUN, a noise signal, SCAN, HOLD with a measurement shown, and a key pressed
// before every pass. Each starts from power-on and a few warm-up passes; the same file is
// built with the real host and with the null host, so the two show side by side what the
// pixel path costs and what the firmware's own work is.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numeric>

#include "acquisition/samples.h"
#include "app/core.h"
#include "app/main_loop.h"
#include "app/settings.h"
#include "measure/measurements.h"

namespace {

SignalSource noise_signal() {
    SignalSource s;
    s.kind = SIGNAL_NOISE;  // the runner's --signal noise: default range and seed
    return s;
}

// Power-on with the signal, then each key taken by one pass, then the warm-up passes.
void start(const SignalSource& signal, std::initializer_list<KeyCode> keys) {
    PowerOnOptions options;
    options.signal = signal;
    core_power_on(options);
    for (const KeyCode key : keys) {
        core_push_key(key);
        core_run_pass();
    }
    for (int i = 0; i < 50; ++i) core_run_pass();
}

// What a pass has to change at the least: the pixels that differ from the frame before it,
// counted over passes run after the timed ones (so not in the time), as changed_px a pass.
template <typename Pass>
void count_changes(benchmark::State& state, Pass pass) {
    constexpr int PASSES = 200;
    static std::array<std::uint16_t, LCD_WIDTH * LCD_HEIGHT> before;
    std::int64_t changed = 0;
    for (int i = 0; i < PASSES; ++i) {
        const auto frame = core_frame();
        std::copy(frame.begin(), frame.end(), before.begin());
        pass();
        changed += std::inner_product(frame.begin(), frame.end(), before.begin(), std::int64_t{0},
                                      std::plus<>(), std::not_equal_to<>());
    }
    state.counters["changed_px"] = static_cast<double>(changed) / PASSES;
}

void run_passes(benchmark::State& state) {
    for (auto _ : state) core_run_pass();
    state.SetItemsProcessed(state.iterations());
    count_changes(state, core_run_pass);
}

void BM_PassDefault(benchmark::State& state) {
    start(SignalSource{}, {});
    run_passes(state);
}
BENCHMARK(BM_PassDefault)->Unit(benchmark::kMicrosecond);

void BM_PassNoise(benchmark::State& state) {
    start(noise_signal(), {});
    run_passes(state);
}
BENCHMARK(BM_PassNoise)->Unit(benchmark::kMicrosecond);

// Trigger mode item, one step down from AUTO wraps to SCAN.
void BM_PassScan(benchmark::State& state) {
    start(SignalSource{}, {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_MINUS});
    run_passes(state);
}
BENCHMARK(BM_PassScan)->Unit(benchmark::kMicrosecond);

// The measurement item two steps on (DUTY), then HOLD; a HOLD pass sleeps 100 ms on the
// virtual clock, which costs nothing here.
void BM_PassHoldMeasure(benchmark::State& state) {
    start(SignalSource{}, {KEY_RIGHT, KEY_PLUS, KEY_PLUS, KEY_P});
    run_passes(state);
}
BENCHMARK(BM_PassHoldMeasure)->Unit(benchmark::kMicrosecond);

// A key before every pass, round a fixed cycle that moves markers, levels and ranges and
// goes back where it started: every pass redraws something.
void BM_PassKeyHammer(benchmark::State& state) {
    start(SignalSource{}, {});
    constexpr KeyCode cycle[] = {KEY_PLUS, KEY_PLUS,  KEY_MINUS, KEY_MINUS, KEY_RIGHT,
                                 KEY_PLUS, KEY_MINUS, KEY_LEFT,  KEY_M,     KEY_M};
    unsigned n = 0;
    const auto pass = [&n, &cycle] {
        core_push_key(cycle[n]);
        n = n + 1 == std::size(cycle) ? 0 : n + 1;
        core_run_pass();
    };
    for (auto _ : state) pass();
    state.SetItemsProcessed(state.iterations());
    count_changes(state, pass);
}
BENCHMARK(BM_PassKeyHammer)->Unit(benchmark::kMicrosecond);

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
