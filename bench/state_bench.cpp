// What keeping states costs: a main-loop pass alone and with its state saved after it (raw
// into a ring slot, and packed with zlib as a rewind ring would keep it), a state loaded
// back over another, and a state file written. The counters give a state's size: raw, packed
// and as a file. The probe is a noisy sine, so that every acquisition is new and the trace
// and the frame change from pass to pass.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/core.h"
#include "app/settings.h"
#include "host/common/files/state_file.h"
#include "host/common/seam/host_clock.h"
#include "host/common/seam/host_probe.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/rewind_ring.h"

namespace {

void power_on(std::uint16_t mode, bool noisy_probe = true) {
    host_screen_reset();
    host_clock_use_virtual(1'700'000'000);
    host_probe_attach(nullptr);
    if (!noisy_probe) {
        core_power_on(PowerOnOptions{});
        settings.trig_mode = mode;
        for (int i = 0; i < 50; ++i) core_run_pass();
        return;
    }
    ProbeSignal probe;
    probe.freq = 1234;
    probe.noise = 0.05;
    host_probe_attach(std::make_shared<const ProbeSignal>(probe), [] {
        return static_cast<std::int64_t>(host_clock_virtual_ms()) * 1'000'000;
    });
    core_power_on(PowerOnOptions{});
    settings.trig_mode = mode;
    for (int i = 0; i < 50; ++i) core_run_pass();
}

// One slot of a ring: the raw state, and packed either whole or as its difference from the
// state before (bytes XORed, which leaves zeros wherever nothing changed).
struct Ring {
    std::vector<std::uint8_t> raw = std::vector<std::uint8_t>(core_state_size() + 64);
    std::vector<std::uint8_t> before = std::vector<std::uint8_t>(raw.size());
    std::vector<std::uint8_t> packed = std::vector<std::uint8_t>(compressBound(raw.size()));
    std::size_t raw_bytes = 0;
    std::size_t packed_bytes = 0;

    void save(int how) {
        raw_bytes = core_save_state(raw);
        if (how < 2) return;
        const std::uint8_t* source = raw.data();
        if (how == 3) {
            for (std::size_t i = 0; i < raw_bytes; ++i) before[i] ^= raw[i];
            source = before.data();
        }
        uLongf n = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &n, source, static_cast<uLong>(raw_bytes), 1);
        packed_bytes = n;
        if (how == 3) before.swap(raw);  // the next difference is from this state
    }
};

// keep: 0 nothing, 1 raw, 2 packed whole, 3 packed as a difference.
void passes(benchmark::State& state, std::uint16_t mode, int keep) {
    power_on(mode);
    Ring ring;
    ring.save(keep);
    for (auto _ : state) {
        core_run_pass();
        if (keep > 0) ring.save(keep);
        benchmark::DoNotOptimize(ring.raw.data());
    }
    if (keep > 0) state.counters["raw_bytes"] = static_cast<double>(ring.raw_bytes);
    if (keep > 1) state.counters["packed_bytes"] = static_cast<double>(ring.packed_bytes);
}

void BM_PassAuto(benchmark::State& state) {
    passes(state, MODE_AUTO, 0);
}
void BM_PassAutoSaved(benchmark::State& state) {
    passes(state, MODE_AUTO, 1);
}
void BM_PassAutoSavedPacked(benchmark::State& state) {
    passes(state, MODE_AUTO, 2);
}
void BM_PassAutoSavedDelta(benchmark::State& state) {
    passes(state, MODE_AUTO, 3);
}
void BM_PassFreeRunning(benchmark::State& state) {
    passes(state, MODE_NONE, 0);
}
void BM_PassFreeRunningSaved(benchmark::State& state) {
    passes(state, MODE_NONE, 1);
}
void BM_PassFreeRunningSavedPacked(benchmark::State& state) {
    passes(state, MODE_NONE, 2);
}
void BM_PassFreeRunningSavedDelta(benchmark::State& state) {
    passes(state, MODE_NONE, 3);
}

// The window's rewind ring as it runs: a pass, its state saved and pushed as its runs of
// changed bytes, a minute of states at the default pace kept. The counters give what one
// pass adds to the ring, what the ring holds once full and how many entries memory had
// packed. Quiet is the window's own default, the built-in signal with no probe: what an
// idle window spends.
void ring_passes(benchmark::State& state, std::uint16_t mode, bool noisy_probe = true) {
    power_on(mode, noisy_probe);
    RewindRing ring;
    std::vector<std::uint8_t> raw(core_state_size() + 64);
    std::int64_t ms = 0;
    for (auto _ : state) {
        core_run_pass();
        raw.resize(core_state_size());
        raw.resize(core_save_state(raw));
        ring.push(raw, {}, ms += 40);
    }
    state.counters["ring_bytes"] = static_cast<double>(ring.bytes());
    state.counters["ring_steps"] = static_cast<double>(ring.steps());
    state.counters["bytes_per_pass"] =
        ring.steps() > 0
            ? static_cast<double>(ring.bytes() - 2 * raw.size()) / static_cast<double>(ring.steps())
            : 0.0;
    state.counters["packed_steps"] = static_cast<double>(ring.packed_steps());
}

void BM_PassAutoRing(benchmark::State& state) {
    ring_passes(state, MODE_AUTO);
}
void BM_PassFreeRunningRing(benchmark::State& state) {
    ring_passes(state, MODE_NONE);
}
void BM_PassQuietRing(benchmark::State& state) {
    ring_passes(state, MODE_AUTO, false);
}

// A step back: one entry's runs written over the newest state, which is then loaded.
void BM_RewindStep(benchmark::State& state) {
    power_on(MODE_AUTO);
    RewindRing ring;
    std::vector<std::uint8_t> raw(core_state_size() + 64);
    std::vector<std::uint8_t> back;
    RewindTag tag;
    for (auto _ : state) {
        state.PauseTiming();
        if (ring.steps() == 0) {
            for (int i = 0; i < 200; ++i) {
                core_run_pass();
                raw.resize(core_state_size());
                raw.resize(core_save_state(raw));
                ring.push(raw, {}, i);
            }
        }
        state.ResumeTiming();
        ring.step_back(back, tag);
        benchmark::DoNotOptimize(core_load_state(back));
    }
}

void BM_SaveState(benchmark::State& state) {
    power_on(MODE_AUTO);
    Ring ring;
    for (auto _ : state) {
        ring.save(1);
        benchmark::DoNotOptimize(ring.raw.data());
    }
}

// Two states a few passes and a key apart, loaded in turn: each load changes the pixels
// that differ and mirrors them to the host.
void BM_LoadState(benchmark::State& state) {
    power_on(MODE_AUTO);
    Ring a;
    a.save(1);
    core_push_key(KEY_LEFT);
    for (int i = 0; i < 5; ++i) core_run_pass();
    Ring b;
    b.save(1);
    bool flip = false;
    for (auto _ : state) {
        const Ring& r = flip ? a : b;
        benchmark::DoNotOptimize(core_load_state({r.raw.data(), r.raw_bytes}));
        flip = !flip;
    }
}

void BM_StateFile(benchmark::State& state) {
    power_on(MODE_AUTO);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string file = state_file_bytes(saved_state_now(50), false);
        size = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_PassAuto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAutoSaved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAutoSavedPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAutoSavedDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunningSaved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunningSavedPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassFreeRunningSavedDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PassAutoRing)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_PassFreeRunningRing)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_PassQuietRing)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_RewindStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadState)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateFile)->Unit(benchmark::kMicrosecond);

}  // namespace
