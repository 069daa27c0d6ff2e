// The window's workbench on the firmware thread: the key script being played, the session
// recording (always kept from power-on, so F9 and F12 can write a file that replays to
// what the window shows) and the animated GIF. Requests come from the host thread as flags;
// the firmware thread acts on them between passes, where the LCD, the state and the
// recording belong together.
#pragma once

#include <string>

#include "app/key_queue.h"
#include "host/common/command_line.h"

// Host thread, before the firmware thread starts.
void workbench_open(const HostOptions& options);
// Any thread: pushes key to the device and records it when the queue takes it.
bool workbench_push_key(KeyCode key);

// Host thread: a file dropped on the window. A CSV or WAV capture goes on the probe, any
// other file is read as a signal file (and takes the probe off); either takes effect before
// the next pass. One that cannot be read changes nothing. One line on standard error either
// way. A recording notes a dropped signal file, not a dropped capture.
void workbench_drop_file(const std::string& path);

// Host thread: asks for F9 (start or stop a recording), F8 (start or stop a GIF).
void workbench_toggle_record();
void workbench_toggle_gif();
// What the title should say besides the name: "recording", "GIF", both or nothing.
std::string workbench_status();

// Firmware thread, around every pass.
void workbench_before_pass();
void workbench_after_pass(bool took_key);
// Firmware thread: an F12 picture was saved at png_path; while recording, the session up to
// it goes next to it (the same name ending in .keys).
void workbench_snapshot_saved(const std::string& png_path);

// Host thread, after the firmware thread has ended: writes --record and ends a GIF.
void workbench_close();
