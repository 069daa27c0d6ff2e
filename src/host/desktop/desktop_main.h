// The desktop simulator window (SDL2 on Linux, Win32 on Windows): LCD image, six buttons,
// keyboard, auto-repeat.
#pragma once

// Runs the window until it is closed; returns the process exit status. The command line is
// the whole one, program name first; "Start ... \n" and "end.\n" are written here.
int desktop_main(int argc, char** argv);
