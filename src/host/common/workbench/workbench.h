// The window's workbench on the firmware thread: the key script being played, the session
// recording (always kept from power-on, so F9 and F12 can write a file that replays to
// what the window shows) and the animated GIF. Requests come from the host thread as flags;
// the firmware thread acts on them between passes, where the LCD, the state and the
// recording belong together.
#pragma once

#include <string>

#include "app/key_queue.h"
#include "host/common/options/command_line.h"
#include "host/common/options/key_map.h"

// Before the window opens: a --record path (empty: none) that could not take the recording
// at the close is refused now, with a one-line error.
bool workbench_check_record(const std::string& path, std::string& error);
// Host thread, before the firmware thread starts.
void workbench_open(const HostOptions& options);
// Any thread: pushes key to the device and records it when the queue takes it.
bool workbench_push_key(KeyCode key);

// Host thread: a file dropped on the window, its path taken literally. A CSV or WAV capture
// goes on the probe, a saved state (or a picture holding one) is loaded as F3 loads one, any
// other file is read as a signal file (and takes the probe off). The
// file is read on a thread of its own and takes effect before the pass after the read; drops
// take effect in their order. One that cannot be read changes nothing. One line on standard
// error either way. A recording notes every drop that took effect.
void workbench_drop_file(const std::string& path);
// Any thread: a dropped file is being read or waits to be.
bool workbench_loading();
// After the firmware thread has ended: the last dropped file that took effect (empty: none),
// and whether it went on the probe.
std::string workbench_last_drop(bool& probe);

// Host thread: asks for F9 (start or stop a recording), F8 (start or stop a GIF).
void workbench_toggle_record();
void workbench_toggle_gif();
// The file F2 saves the state into and F3 loads it from (in the settings folder); empty: the
// keys say there is none. Host thread, before the firmware thread starts.
void workbench_set_state_file(const std::string& path);
// Host thread: asks for F2 (save the state) and F3 (load it). A loaded state, from F3 or a
// drop, starts the rewind's history and the recording afresh from it.
void workbench_save_state();
void workbench_load_state();
// Host thread: F9, F8, F2 or F3 asked for at the key's first press (a held key's repeats do
// nothing), and the firmware thread woken to see to it; false for any other action.
bool workbench_key_request(HostAction action, bool first);
// Host thread: Backspace down (on) or up, or the focus lost.
void workbench_rewind(bool on);
// Firmware thread, in place of a pass (firmware_thread_start's instead_of_pass): while
// Backspace is held, puts the state of one pass earlier back, and cuts the recording back to
// that pass, so that its replay gives the frame the window shows; true then.
bool workbench_rewind_step();
// The rewind's states: how many passes back it reaches, and the memory they take.
std::size_t workbench_rewind_steps();
std::size_t workbench_rewind_bytes();

// What the title should say besides the name: "recording", "GIF", "loading" (a dropped
// file), "rewinding", or those that apply, comma-separated.
std::string workbench_status();

// Firmware thread, around every pass.
void workbench_before_pass();
void workbench_after_pass(bool took_key);
// Firmware thread, while paused: F9 and F8 act on the paused frame.
void workbench_between_passes();
// Firmware thread, between passes, where the state document and the picture agree: F12's
// picture saved in folder (empty: the working folder) and its path or the error posted as a
// user message; while recording, the session up to it goes next to it (the same name ending
// in .keys).
void workbench_save_snapshot(const std::string& folder);

// Host thread, after the firmware thread has ended: writes --record and ends a GIF; false
// when --record could not be written. A dropped file still being read is left unread, its
// thread to the end of the process, which must then end without running static destructors.
bool workbench_close();
