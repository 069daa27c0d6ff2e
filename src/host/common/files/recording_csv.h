// Captures exported as CSV by bench oscilloscopes, USB instruments and loggers, read as a
// recording in volts. Before the table may come metadata: comment lines (starting with '#',
// "//" or ';') and "key,value" lines, from which a sample rate or interval is taken where
// one is named ("# Sample rate: 1 MSa/s", "Sample Interval,4e-06", "XInc,1e-6"). The table
// gives the time in one of three ways:
//   - a line of column names holding "Start" and "Increment", with their values in seconds
//     on the line under it (the first column then numbers the samples);
//   - a time column, found by its name wherever it stands ("Time", "t", "X", "s", or any
//     column whose unit is one of time), or, without names, the first of two columns or more;
//     its values must rise;
//   - the sample rate or interval of the metadata, every other column holding values (a
//     column of sample numbers, "Sample", "Index", "No", "Sequence", is passed over).
// Units in brackets or parentheses after a name ("Time (ms)", "CH1 [mV]"), or on a line of
// their own under the names, scale the values to seconds and volts. Fields are separated by
// commas, by semicolons (which then allow a decimal comma), by tabs, or, on lines with none
// of these, by runs of blanks, as numerical tools and circuit simulators write columns. The
// text is UTF-8, with or without a byte order mark, or UTF-16 after its byte order mark (as
// some Windows programs save text); lines may end in CRLF. Numbers are plain or scientific
// (1.2e-3, with or without SI prefixes).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/seam/probe.h"

// The largest CSV file read.
inline constexpr std::size_t CSV_MAX_BYTES = 256u << 20;

// Reads path into out. channel picks the value column: empty for the first, a number 1..N
// counting the value columns, or a column name with or without its unit (any case). Errors
// name the file and, for its content, the line and what was expected.
std::optional<std::string> read_csv_recording(const std::string& path, std::string_view channel,
                                              Recording& out);
