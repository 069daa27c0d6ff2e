// F12: the LCD image as a PNG file, named by date and time, in the current folder or one the
// host chose, carrying
// the firmware's state document in its "hr7413:state" text chunk.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "host/common/seam/host_screen.h"

using LcdImage = std::array<std::uint8_t, HOST_BITMAP_BYTES>;  // host_bitmap layout

// "hr7413-YYYYMMDD-HHMMSS.png" for the local time t.
std::string snapshot_name(std::time_t t);

// Saves the current LCD image with state under a fresh snapshot name (a -2, -3 ... suffix
// when that second's name is taken), whole or not at all, in folder (empty: the current
// folder; made when missing); returns the path, or an empty string and the error.
std::string save_lcd_snapshot(std::string_view state, std::string& error,
                              const std::string& folder = {});
