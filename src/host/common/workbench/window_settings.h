// What a window keeps between runs: its scale, where it stood, the pace, the last signal or
// probe and the folder for its pictures, in a small text file of "name value" lines read at
// the start and written whole at a clean close. The command line wins over every setting.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/options/command_line.h"

struct WindowSettings {
    int scale = 0;  // 1..MAX_SCALE; 0: none kept, the window fits itself to the screen
    bool has_position = false;
    int x = 0;  // the window's client area, in screen pixels
    int y = 0;
    bool has_pass_ms = false;
    std::uint32_t pass_ms = DEFAULT_PASS_MS;
    std::string signal;    // a --signal SPEC; empty: none kept
    std::string probe;     // a --probe SPEC; empty: none kept (one of the two at most)
    std::string pictures;  // the folder F12 saves into; empty: chosen by the host

    bool operator==(const WindowSettings&) const = default;
};

// The settings file's path: $XDG_CONFIG_HOME/hr7413-sim/settings, with ~/.config for an unset
// or relative XDG_CONFIG_HOME; empty when neither that nor HOME says where.
std::string window_settings_path();
// The file F2 saves the state into and F3 loads it from: state.hr7413 next to the settings
// file at settings_path.
std::string window_state_path(const std::string& settings_path);

// The file's text for settings.
std::string window_settings_text(const WindowSettings& settings);
// Reads text into out; false and a one-line reason (naming the line) when any line is not a
// setting or holds a bad value, out then left as it was. Names it does not know are skipped,
// so that a later version's file still reads.
bool parse_window_settings(std::string_view text, WindowSettings& out, std::string& error);

enum class SettingsFile { ABSENT, READ, DAMAGED };
// Reads the file at path. ABSENT: there is none (a first start). DAMAGED: it cannot be read
// or parsed; error says why in one line naming the file, and out is left as it was.
SettingsFile read_window_settings(const std::string& path, WindowSettings& out, std::string& error);
// Writes the whole file whole or not at all, making its folder when it is missing.
bool write_window_settings(const std::string& path, const WindowSettings& settings,
                           std::string& error);

// Fills in options from settings wherever the command line left them: the scale, the pace,
// and the signal or probe when the command line named neither. A kept signal or probe that
// no longer reads (its file gone) is left out with a line in problems.
void apply_window_settings(const WindowSettings& settings, HostOptions& options,
                           std::vector<std::string>& problems);

struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
// Whether a window of w x h at (x, y) would still show on one of the screens: a strip along
// its top, where a title bar is grabbed, at least 64 pixels wide and 16 high on one of them.
bool window_position_shown(int x, int y, int w, int h, std::span<const ScreenRect> screens);
