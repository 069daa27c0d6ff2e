#include "host/common/seam/host_probe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "platform/platform.h"

namespace {

// Attached before the firmware thread starts and only read while it runs.
std::shared_ptr<const ProbeSignal> attached;
ProbeClock host_clock_ns = nullptr;
std::chrono::steady_clock::time_point attached_at;
std::int64_t next_free_ns = 0;  // the earliest start of the next capture
std::atomic<std::uint64_t> capture_count{0};
std::atomic<std::int64_t> last_t0{-1};
ProbeTap capture_tap = nullptr;
std::deque<std::int64_t> held_starts;  // firmware thread, or before it starts
std::atomic<bool> last_over_range{false};

// The frequencies the Fo item's texts name, by fout_index.
constexpr std::array<double, 16> FOUT_HZ = {1e6, 500e3, 200e3, 100e3, 50e3, 20e3, 10e3, 5e3,
                                            2e3, 1e3,   500,   200,   100,   50,   20,   10};

// The fo probe as the square it plays now; its frequency is set at every capture, so that
// the signal follows the Fo item.
ProbeSignal fout_square;

std::int64_t clock_ns() {
    if (host_clock_ns != nullptr) return host_clock_ns();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                attached_at)
        .count();
}

}  // namespace

double fout_hz(std::uint16_t fout_index) {
    return FOUT_HZ[std::min<std::size_t>(fout_index, FOUT_HZ.size() - 1)];
}

void host_probe_attach(std::shared_ptr<const ProbeSignal> probe, ProbeClock clock) {
    attached = std::move(probe);
    if (attached && attached->kind == PROBE_FOUT) {
        fout_square = *attached;
        fout_square.kind = PROBE_SQUARE;
    }
    host_clock_ns = clock;
    attached_at = std::chrono::steady_clock::now();
    next_free_ns = 0;
    capture_count = 0;
    last_t0 = -1;
    held_starts.clear();
    last_over_range = false;
}

ProbeFrontState host_probe_front_state() {
    return {next_free_ns, capture_count.load(), last_t0.load(),
            std::vector<std::int64_t>(held_starts.begin(), held_starts.end()),
            last_over_range.load()};
}

void host_probe_resume(std::shared_ptr<const ProbeSignal> probe, ProbeClock clock,
                       const ProbeFrontState& state) {
    host_probe_attach(std::move(probe), clock);
    next_free_ns = state.next_free_ns;
    capture_count = state.capture_count;
    last_t0 = state.last_t0_ns;
    held_starts.assign(state.held_starts.begin(), state.held_starts.end());
    last_over_range = state.over_range;
}

void host_probe_tap(ProbeTap tap) {
    capture_tap = tap;
}

void host_probe_hold_start(std::int64_t t0_ns) {
    held_starts.push_back(t0_ns);
}

const ProbeSignal* host_probe_signal() {
    return attached.get();
}

ProbeCaptures host_probe_captures() {
    return {capture_count.load(), last_t0.load(), last_over_range.load()};
}

bool host_capture(const CaptureRequest& request, std::span<std::uint16_t> memory) {
    if (!attached) return false;
    const std::uint16_t vdiv = std::min<std::uint16_t>(request.vdiv, uv_per_row.size() - 1);
    const std::uint16_t tdiv = std::min<std::uint16_t>(request.tdiv, ns_per_column.size() - 1);
    std::int64_t t0 = 0;
    if (held_starts.empty()) {
        t0 = std::max(next_free_ns, clock_ns());
    } else {
        t0 = held_starts.front();
        held_starts.pop_front();
    }
    const ProbeSignal* signal = attached.get();
    if (signal->kind == PROBE_FOUT) {
        fout_square.freq = fout_hz(request.fout_index);
        signal = &fout_square;
    }
    probe_sample(*signal, t0, vdiv, tdiv, request.y_pos, memory);
    // The front end clamps a signal beyond the ADC's reach to a rail; a code on a rail is
    // taken as clipped.
    last_over_range = codes_on_rail(memory);
    next_free_ns = t0 + static_cast<std::int64_t>(memory.size()) * ns_per_column[tdiv] + REARM_NS;
    last_t0 = t0;
    ++capture_count;
    if (capture_tap != nullptr) capture_tap(t0);
    return true;
}
