// A file dropped on a window, its path taken literally: a capture (a name ending in .csv or
// .wav, any case) goes on the probe as --probe csv:PATH or wav:PATH without items would play
// it; a saved state (a file that opens with the state file's magic, or a picture named .png
// whose state chunk holds one) is only named as one, for the window to read with the state
// file's reader; any other file is read as a signal file. The window reads its drops with it, and the
// replay of a recording reads the drops the recording noted.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core.h"
#include "host/common/files/state_file.h"
#include "host/common/seam/probe.h"

struct DroppedFile {
    std::shared_ptr<const ProbeSignal> probe;  // a capture; null: a signal file
    SignalSource signal;                       // the signal file's table
    bool state = false;                        // a saved state, which the caller reads
};

// Reads path into out. On failure a one-line message (without the program prefix) and out is
// left as it was.
std::optional<std::string> read_dropped_file(const std::string& path, DroppedFile& out);
