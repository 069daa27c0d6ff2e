// The key list the window shows over itself on F1 or ?: every device button with its keys
// and every host key, made from the key map so that it cannot drift from what the keys do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/workbench/window_layout.h"

using WindowPixels = std::array<std::uint32_t, WINDOW_WIDTH * WINDOW_HEIGHT>;

// The overlay's text, one string a line, none wider than the window.
std::vector<std::string> help_overlay_lines();
// The overlay as the window shows it at scale 1.
void render_help_overlay(WindowPixels& pixels);
// The keys of a button short enough for the hint in the middle of the cross (at most two).
std::vector<std::string> button_hint_labels(KeyCode key);
