// How long one drawing operation holds screen_lock: the longest wait a key push or a paint
// can see. A whole new noise trace over another (every column taken away and drawn) is the
// longest a pass makes; the screen clear and the graticule run at start-up only.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/core.h"
#include "app/settings.h"
#include "display/furniture.h"
#include "display/lcd.h"

namespace {

void BM_HoldNoiseTraceRedrawn(benchmark::State& state) {
    PowerOnOptions options;
    options.signal.kind = SIGNAL_NOISE;
    core_power_on(options);
    // Two windows of the same noise, 150 samples apart: no column is the same in both.
    std::array<std::array<std::uint8_t, TRACE_COLUMNS>, 2> rows{};
    for (int w = 0; w < 2; ++w) {
        acq.page = 0;
        acq.scan_count = 0;
        acq.acq_state = ACQ_UNTRIGGERED;
        settings.x_pos = static_cast<std::uint16_t>(150 * w);
        trace_scale();
        rows[w] = trace_new;
    }
    int w = 0;
    for (auto _ : state) {
        trace_new = rows[w];
        acq.scan_count = TRACE_COLUMNS;
        acq.page = 0;
        trace_draw();  // holds screen_lock from its first pixel to its last
        w ^= 1;
    }
}
BENCHMARK(BM_HoldNoiseTraceRedrawn)->Unit(benchmark::kMicrosecond);

void BM_HoldScreenClear(benchmark::State& state) {
    for (auto _ : state) lcd_clear();
}
BENCHMARK(BM_HoldScreenClear)->Unit(benchmark::kMicrosecond);

void BM_HoldGraticule(benchmark::State& state) {
    for (auto _ : state) draw_grid();
}
BENCHMARK(BM_HoldGraticule)->Unit(benchmark::kMicrosecond);

}  // namespace
