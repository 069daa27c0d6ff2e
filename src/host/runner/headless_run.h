// The pieces of the headless runner, for the runner itself and for tools and tests that
// drive the firmware in-process.
#pragma once

#include <array>
#include <cstdint>

#include "display/lcd.h"
#include "host/common/options/command_line.h"

struct SavedState;

// Power-on state, virtual clock from t0_seconds, start-up, the key script, the further passes.
// false when a stop signal (SIGINT, SIGTERM and the like) ended it between two passes, while
// headless_main runs. after_pass (may be null) runs after every pass. With from (whose
// firmware bytes the caller has found whole) the run starts from that state instead of
// power-on, its clock and probe with it, and t0_seconds and the power-on options go unused.
bool headless_run(const HostOptions& options, std::int64_t t0_seconds,
                  void (*after_pass)() = nullptr, const SavedState* from = nullptr);
// Main-loop passes since power-on in the last headless_run, a loaded state's included.
std::uint64_t headless_pass_count();

// The LCD memory as the dump file holds it: element y * 320 + x, 16-bit little-endian.
using LcdDump = std::array<std::uint8_t, LCD_WIDTH * LCD_HEIGHT * 2>;
void lcd_dump_bytes(LcdDump& bytes);
