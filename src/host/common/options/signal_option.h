// The --signal SPEC text: a kind with optional comma-separated key=value parameters
// ("sine:period=80,min=500,max=3500"), or "file:PATH" with the sample values in a text file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/signal.h"

// Parses text into out. On success returns no value; otherwise a one-line message saying what
// is wrong (without the program prefix) and out is left as it was.
//
// Kinds and the keys each takes; a key left out keeps its default (period 120, min 740,
// max 3140 and phase 0 as in the built-in triangle, duty 50, seed 1, level 1940):
//   triangle, sine, sawtooth   period min max phase
//   square                     period min max phase duty
//   noise                      min max phase seed
//   dc                         level
//   file:PATH                  none: everything after "file:" is the path, taken literally
// Ranges: period 2..4096, min/max/level/phase 0..4095 with min <= max, duty 1..99,
// seed 0..4294967295. Numbers are plain decimal digits.
std::optional<std::string> parse_signal_option(std::string_view text, SignalSource& out);

// The most a signal file may hold: 4096 values in any spelling a person would use, with room
// for comments and blank lines. A larger file is refused before it is read.
inline constexpr std::size_t SIGNAL_FILE_MAX_BYTES = 1 << 20;

// Makes out a table source (kind, table, count, phase 0) from a signal file: up to 4096 integers
// 0..4095, separated by commas and/or white space over any number of lines; a line whose first
// non-blank character is '#' is a comment. Errors name the path and, for bad content, the line;
// on an error out is left as it was. Only a regular file is read (never a FIFO or a device,
// which could block), up to SIGNAL_FILE_MAX_BYTES.
std::optional<std::string> read_signal_file(const std::string& path, SignalSource& out);

// The --signal part of both hosts' --help: kinds, keys with their ranges and defaults, and the
// file format, in lines of at most 72 characters.
std::string_view signal_option_help();
