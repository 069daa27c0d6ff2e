// One case of a check run and judged: the headless runner started on it, its frame and state
// document held against the expected picture and members (or, in an A/B run, against the
// other build's run of it, bisected to the pass where the two frames part), and on request
// the expectations rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/runner/check_case.h"
#include "host/runner/check_json.h"

struct CheckSettings {
    std::string program;     // this build's executable
    std::string other;       // the other build of an A/B run; empty: the expectations
    bool update = false;     // rewrite the expectations of failed cases
    bool update_all = false; // rewrite every case's expectations
    bool record_new = false; // write the picture of a case that has none
    std::string report;      // folder for the pictures of failed cases; empty: none
    std::string scratch;     // folder for the runs' files
};

struct CaseResult {
    bool passed = false;
    std::string error;        // one line: why the case could not be compared
    std::size_t pixels = 0;   // pixels that differ
    std::vector<MemberDifference> members;  // state members that differ
    std::string wrote;        // "updated" or "recorded" when the expectations were written
    std::optional<std::uint64_t> parted_at;  // A/B: the first pass whose frames differ
    std::uint64_t passes = 0;                // A/B: the case's passes after the start-up
    std::vector<std::string> options;        // the case's runner options
    std::string pictures;     // stem of the case's pictures in the report; empty: none
    bool have_expected = false;  // the report has an expected (or other build's) picture
    double seconds = 0;

    // The failure in one line: the error, or what differs.
    std::string summary() const;
};

// Runs c (the index-th case: its files in the scratch folder are named after it).
CaseResult run_case(const CheckCase& c, std::size_t index, const CheckSettings& settings);
