// What a check run leaves besides its summary line: an HTML page with the pictures of every
// failed case (expected, actual, the difference), the state members that differ and the
// command to run the case alone, the passed cases listed; and JUnit XML for CI systems.
#pragma once

#include <string>
#include <vector>

#include "host/runner/check_case.h"
#include "host/runner/check_run.h"

struct CheckRun {
    std::vector<CheckCase> cases;
    std::vector<CaseResult> results;  // one a case, in the same order
    std::string command;              // the check command as given
    std::string other;                // the other build of an A/B run; empty: expectations
    double seconds = 0;
};

std::string report_html(const CheckRun& run);
std::string junit_xml(const CheckRun& run);

// The command that checks one case alone.
std::string case_check_command(const CheckCase& c);
