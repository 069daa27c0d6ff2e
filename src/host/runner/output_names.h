// The runner's output names, checked before anything runs: "-" is standard output; a name
// whose extension says another format than its output writes (a screenshot called out.jpg)
// and one file named for two outputs are refused.
#pragma once

#include <string>
#include <string_view>

#include "host/common/options/command_line.h"

// The output name that means standard output.
inline constexpr std::string_view STDOUT_NAME = "-";

// true when some output goes to standard output.
bool any_output_to_stdout(const HostOptions& options);

// false and a one-line error for the first name that is refused.
bool check_output_names(const HostOptions& options, std::string& error);
