// The processes of a check: each case runs in a headless runner of its own, started from this
// executable (or the other build of an A/B comparison), so that no firmware state passes from
// one case to the next and cases run side by side.
#pragma once

#include <string>
#include <vector>

// The path of the running executable; empty when the system does not say.
std::string own_executable();

// How a run ended.
struct ProcessEnd {
    bool started = false;
    int status = -1;      // the exit status when it exited
    int signal = 0;       // the signal that ended it, 0 when it exited
    std::string error;    // why it did not start
};

// Runs program with args in folder, standard input and output on the null device and standard
// error into err_path, and waits for it.
ProcessEnd run_process(const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder, const std::string& err_path);

// A new empty folder for a check's temporary files; empty and error on failure.
std::string make_scratch_folder(std::string& error);
