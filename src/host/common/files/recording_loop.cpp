#include "host/common/files/recording_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/common/text/error_text.h"

namespace {

// A crossing counts once the values have gone this far past the middle level, as a part of
// the full swing, so noise about the middle makes no crossings of its own.
constexpr double HYSTERESIS = 0.1;
// The values shifted by one period may differ from themselves by this much of their
// variance: a sampled edge that falls between two samples costs some, noise some more.
constexpr double MATCH = 0.3;
// The values must go on for this part of a period past the first one, to be compared.
constexpr double OVERLAP = 0.25;

struct Crossings {
    double first = 0;
    double last = 0;
    std::size_t count = 0;

    void add(double at) {
        if (count == 0) first = at;
        last = at;
        ++count;
    }
    double spacing() const { return (last - first) / static_cast<double>(count - 1); }
};

// The mean square difference between the values and themselves period samples later, as a
// part of their variance over the same samples.
double mismatch(std::span<const float> v, double period) {
    const std::size_t n = v.size();
    double mean = 0;
    for (const float x : v) mean += x;
    mean /= static_cast<double>(n);
    double difference = 0;
    double variance = 0;
    for (std::size_t i = 0; static_cast<double>(i) + period <= static_cast<double>(n - 1); ++i) {
        const double at = static_cast<double>(i) + period;
        const auto k = static_cast<std::size_t>(at);
        const double next = k + 1 < n ? v[k + 1] : v[k];
        const double later = v[k] + (next - v[k]) * (at - static_cast<double>(k));
        difference += (later - v[i]) * (later - v[i]);
        variance += (v[i] - mean) * (v[i] - mean);
    }
    return variance > 0 ? difference / variance : 1.0;
}

std::string duration_text(double seconds) {
    struct Unit {
        double size;
        const char* name;
    };
    constexpr Unit UNITS[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
    const Unit* u = &UNITS[3];
    for (const Unit& candidate : UNITS) {
        if (seconds >= candidate.size) {
            u = &candidate;
            break;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.4g %s", seconds / u->size, u->name);
    return text;
}

}  // namespace

double recording_period(std::span<const float> v) {
    const std::size_t n = v.size();
    if (n < 3) return 0;
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    const double swing = static_cast<double>(*high) - *low;
    if (!(swing > 0)) return 0;
    const double mid = *low + 0.5 * swing;
    const double band = HYSTERESIS * swing;

    Crossings rising;
    Crossings falling;
    int side = 0;        // -1 below the band, +1 above it, 0 not yet either
    double through = 0;  // where the values last went through the middle level
    for (std::size_t i = 0; i < n; ++i) {
        const double x = v[i];
        if (i > 0 && (v[i - 1] < mid) != (x < mid)) {
            through = static_cast<double>(i - 1) + (mid - v[i - 1]) / (x - v[i - 1]);
        }
        if (x >= mid + band) {
            if (side < 0) rising.add(through);
            side = 1;
        } else if (x <= mid - band) {
            if (side > 0) falling.add(through);
            side = -1;
        }
    }
    double period = 0;
    if (rising.count >= 2 && falling.count >= 2) {
        // Both kinds of edge over the same periods: their mean halves the error of each.
        period = rising.count == falling.count
                     ? 0.5 * (rising.spacing() + falling.spacing())
                     : (rising.count > falling.count ? rising : falling).spacing();
    } else if (rising.count >= 2) {
        period = rising.spacing();
    } else if (falling.count >= 2) {
        period = falling.spacing();
    }
    if (!(period > 0)) return 0;
    if (static_cast<double>(n - 1) - period < OVERLAP * period) return 0;
    return mismatch(v, period) <= MATCH ? period : 0;
}

std::string choose_recording_loop(Recording& r, RecordingLoop mode) {
    const std::string name = "probe file " + quoted_path(r.path) + ": ";
    const double n = static_cast<double>(r.volts.size());
    const std::string once = duration_text((n - 1) * r.interval);
    r.loop = 0;
    r.hold_last = false;
    if (mode == LOOP_WHOLE) {
        return name + "it loops whole, every " + duration_text(n * r.interval) + " (loop=whole)";
    }
    if (mode == LOOP_OFF) {
        r.hold_last = true;
        return name + "it plays once (" + once + "), then holds its last value (loop=off)";
    }
    const double period = recording_period(r.volts);
    if (period == 0) {
        r.hold_last = true;
        return name + "no period found; it plays once (" + once + "), then holds its last value";
    }
    // As many whole periods as fit before the last value, so that the one after the loop's
    // end is always there to lead on to.
    const double periods = std::floor((n - 1) / period);
    r.loop = periods * period;
    char count[24];
    std::snprintf(count, sizeof count, "%.0f", periods);
    return name + "a period of " + duration_text(period * r.interval) + "; it loops every " +
           count + (periods == 1 ? " period, " : " periods, ") + duration_text(r.loop * r.interval) +
           " of its " + duration_text(n * r.interval);
}
