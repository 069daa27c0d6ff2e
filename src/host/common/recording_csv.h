// Captures exported as CSV by bench oscilloscopes and USB instruments, read as a recording
// in volts. Three ways of giving the time are understood:
//   - a line of column names holding "Start" and "Increment", and under it a line with their
//     values in seconds (the first column then numbers the samples);
//   - a time column: the first column is named like time ("Time", "t", "Time (s)", "X") or,
//     without names, there are two columns or more; its values must rise evenly;
//   - a comment line ('#' or "//") naming the sample rate ("# sample rate: 1M", "#SampleRate=
//     48000", "# Sample Rate (Hz), 1e6"), or the sample interval ("# interval: 1u").
// Fields are separated by commas, or by semicolons (which then allow a decimal comma), or by
// tabs. Numbers are plain or scientific (1.2e-3, with or without SI prefixes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/probe.h"

// The largest CSV file read.
inline constexpr std::size_t CSV_MAX_BYTES = 256u << 20;

// Reads path into out. channel picks the value column: empty for the first, a number 1..N
// counting the value columns, or a column name (any case). Errors name the file and, for
// its content, the line.
std::optional<std::string> read_csv_recording(const std::string& path, std::string_view channel,
                                              Recording& out);
