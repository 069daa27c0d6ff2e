// How the entry starts the desktop window for a command line without --headless: on Linux
// the window is an executable of its own (hr7413-window) that takes this process's place, so
// a headless run loads no window-system library; on Windows it is in the same .exe, whose
// window libraries are the system's own.
#pragma once

// Runs the window for the whole command line; returns only with an exit status.
int start_window(int argc, char** argv);
