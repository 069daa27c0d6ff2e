// --keys @FILE: a key script kept in a file, as written by hand or recorded by the window.
// '#' starts a comment that runs to the end of the line; a line whose first word starts with
// "--" is one of the options a session needs to be replayed (--signal, --probe, --battery,
// --clock, and --drop PATH, a file dropped on the window there, literally),
// the rest is key script in the --keys syntax over any number of lines. A --signal line after
// the script has begun changes the signal between two passes there (a file dropped on the
// window).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/common/options/command_line.h"

// The value of an option line as the file holds it: in double quotes when it holds what the
// line's syntax would take for its own ('#', a quote, a backslash, a control character,
// blanks at either end), with \" \\ and \xHH inside them.
std::string key_file_value(std::string_view value);
// The value back from what key_file_value wrote: a value in double quotes loses them and its
// escapes, any other is taken as it is. false and a few words on a bad quoted value.
bool key_file_unquote(std::string_view value, std::string& out, std::string& error);

// The most a key script file may hold: a window session recorded with a probe, which notes
// every capture's start, for many hours, and still little memory once parsed.
inline constexpr std::size_t KEY_SCRIPT_FILE_MAX_BYTES = 32u << 20;

// Replaces options.script with the file's script and applies its option lines for
// options.front (the window keeps the real calendar and passes over --clock). Only a regular
// file of at most KEY_SCRIPT_FILE_MAX_BYTES is read, so a FIFO, a device or a folder is
// refused at once instead of waited on or read without end. On failure
// error holds one line naming the file and the line, and options.script is left as it was.
bool read_key_script_file(std::string_view path, HostOptions& options, std::string& error);

// The same for text already read; name is what the errors call it.
bool parse_key_script_text(std::string_view text, std::string_view name, HostOptions& options,
                           std::string& error);
