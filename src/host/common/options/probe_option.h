// The --probe SPEC text: a generated signal "KIND" or "KIND:KEY=VALUE,..." ("sine:freq=1k,
// vpp=2"), or a recording "csv:PATH" or "wav:PATH" with optional ",KEY=VALUE" items after the
// path ("wav:take.wav,channel=2,fullscale=5,loop=whole").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/seam/probe.h"

// Parses text into out (reading a recording's file). On success returns no value, and for a
// recording writes one line on standard error saying how it loops; otherwise a one-line
// message (without the program prefix) and out is left as it was.
std::optional<std::string> parse_probe_option(std::string_view text, ProbeSignal& out);

// The --probe part of both hosts' --help, in lines of at most 72 characters.
inline constexpr std::string_view PROBE_OPTION_HELP =
    "the signal at the probe tip, sampled afresh by every acquisition\n"
    "at the current V/div and T/div (default: no probe, the fixed memory\n"
    "of --signal). SPEC is KIND or KIND:KEY=VALUE,...\n"
    "  sine, triangle, sawtooth  freq vpp offset phase noise seed\n"
    "  square, pulse             freq vpp offset phase duty noise seed\n"
    "  dc, noise                 offset noise seed\n"
    "  fo                        noise seed: the Fo output, 0..3.3 V square\n"
    "                            at the Fo item's frequency\n"
    "  csv:PATH[,channel=C]      a CSV export (a time column, Start/Increment\n"
    "                            or a sample rate in its metadata lines)\n"
    "  wav:PATH[,channel=N,fullscale=V]  a PCM or float WAV file\n"
    "freq Hz (1k), vpp and offset V (2, 0), phase degrees (0), duty %\n"
    "(50; pulse 10), noise V rms (0; noise 0.2), seed 0..4294967295 (1),\n"
    "fullscale V (1). Numbers: 1000, 1k, 2.5M, 100m, 1e3, 0.25.\n"
    "csv and wav take offset, noise and seed too, and loop: period (a whole\n"
    "number of its periods, or once and then its last value; the default),\n"
    "whole (all of it again and again) or off (once, then its last value)";
