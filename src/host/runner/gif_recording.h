// --gif in the headless runner: a frame after every Nth pass, each shown for as long as its
// passes would take in the window (the default pass period, or the virtual clock's time
// when a pass sleeps longer, as HOLD does).
#pragma once

#include <string>

#include "host/common/options/command_line.h"
#include "host/common/files/output_file.h"

// Opens options.gif before the run; false and a one-line error when it cannot be written.
bool gif_recording_open(const HostOptions& options, std::string& error);
// After every pass.
void gif_recording_pass();
// After the run: the last frame and the end of the file, which is left for the caller to
// commit with the run's other outputs; null and the error on failure.
OutputFile* gif_recording_finish(std::string& error);

// Drops the recording and its unfinished file.
void gif_recording_discard();
