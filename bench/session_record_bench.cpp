// What recording a session costs a main-loop pass: the same passes with and without the
// recorder (its calendar tap on every calendar read, its note after every pass), in the
// AUTO mode and in the free-running mode, which reads the calendar once a trace column.
#include <benchmark/benchmark.h>

#include <ctime>

#include "app/core.h"
#include "app/settings.h"
#include "host/common/seam/host_clock.h"
#include "host/common/workbench/session_record.h"
#include "platform/platform.h"

namespace {

SessionRecorder recorder;

void tap(std::int64_t seconds) {
    recorder.calendar_read(seconds);
}

void passes(benchmark::State& state, std::uint16_t mode, bool recorded) {
    host_clock_use_virtual(std::time(nullptr));
    core_power_on(PowerOnOptions{});
    settings.trig_mode = mode;
    recorder.begin(HostOptions{}, host_time_seconds());
    host_clock_tap_calendar(recorded ? tap : nullptr);
    for (int i = 0; i < 50; ++i) core_run_pass();
    for (auto _ : state) {
        const std::uint64_t before = core_keys_taken();
        core_run_pass();
        if (recorded) recorder.pass_done(core_keys_taken() != before);
    }
    host_clock_tap_calendar(nullptr);
}

void BM_PassAuto(benchmark::State& state) {
    passes(state, MODE_AUTO, false);
}
void BM_PassAutoRecorded(benchmark::State& state) {
    passes(state, MODE_AUTO, true);
}
void BM_PassFreeRunning(benchmark::State& state) {
    passes(state, MODE_NONE, false);
}
void BM_PassFreeRunningRecorded(benchmark::State& state) {
    passes(state, MODE_NONE, true);
}
BENCHMARK(BM_PassAuto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAutoRecorded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunningRecorded)->Unit(benchmark::kMicrosecond);

}  // namespace
