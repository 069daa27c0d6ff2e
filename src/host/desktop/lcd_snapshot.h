// F12: the LCD image as a PNG file, named by date and time, in the current folder.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "host/host_screen.h"

using LcdImage = std::array<std::uint8_t, HOST_BITMAP_BYTES>;  // host_bitmap layout

// A consistent copy of host_bitmap, taken under screen_lock.
void copy_host_bitmap(LcdImage& image);

// "hr7413-YYYYMMDD-HHMMSS.png" for the local time t.
std::string snapshot_name(std::time_t t);

// Writes the image, top row first, as an 8-bit RGB PNG. false and a one-line error on
// failure; a partial file is removed.
bool write_lcd_png(const std::string& path, const LcdImage& image, std::string& error);

// Saves the current LCD image under a fresh snapshot name (a -2, -3 ... suffix when that
// second's name is taken); returns the path, or an empty string and the error.
std::string save_lcd_snapshot(std::string& error);
