// The pixel path piece by piece: the lock alone, the host store alone, and one ORed pixel
// through lcd_write_or down to the host.
#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "platform/platform.h"

namespace {

void BM_LockEnterLeave(benchmark::State& state) {
    for (auto _ : state) {
        screen_lock.enter();
        benchmark::ClobberMemory();
        screen_lock.leave();
    }
}
BENCHMARK(BM_LockEnterLeave);

// Entering again while this thread holds the lock: what each pixel would pay if a whole
// drawing call (a text line, a trace column) held screen_lock around its pixels.
void BM_LockReenter(benchmark::State& state) {
    screen_lock.enter();
    for (auto _ : state) {
        screen_lock.enter();
        benchmark::ClobberMemory();
        screen_lock.leave();
    }
    screen_lock.leave();
}
BENCHMARK(BM_LockReenter);

void BM_HostPutPixel(benchmark::State& state) {
    std::uint16_t column = 0;
    for (auto _ : state) {
        host_put_pixel(0x00FF7F3F, 120, column);
        column = column == 319 ? 0 : column + 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostPutPixel);

// The cursor is put back every write so every pixel lands on the screen, as in a trace column.
void BM_LcdWriteOrPixel(benchmark::State& state) {
    firmware_reset();
    std::uint16_t column = 0;
    for (auto _ : state) {
        lcd_cursor.x = column;
        lcd_cursor.y = 120;
        lcd_write_or(LAYER_TRACE);
        column = column == 319 ? 0 : column + 1;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LcdWriteOrPixel);

// One column of 240 ORed pixels written in cursor order, the way text and markers write.
void BM_LcdWriteOrColumn(benchmark::State& state) {
    firmware_reset();
    std::uint16_t column = 0;
    for (auto _ : state) {
        lcd_cursor.x = column;
        lcd_cursor.y = 0;
        for (int k = 0; k < LCD_HEIGHT; ++k) lcd_write_or(LAYER_GRID);
        column = column == 319 ? 0 : column + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LCD_HEIGHT);
}
BENCHMARK(BM_LcdWriteOrColumn);

// The same column with screen_lock held around it, so every pixel only re-enters the lock.
void BM_LcdWriteOrColumnLockHeld(benchmark::State& state) {
    firmware_reset();
    std::uint16_t column = 0;
    for (auto _ : state) {
        ScopedLock guard(screen_lock);
        lcd_cursor.x = column;
        lcd_cursor.y = 0;
        for (int k = 0; k < LCD_HEIGHT; ++k) lcd_write_or(LAYER_GRID);
        column = column == 319 ? 0 : column + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * LCD_HEIGHT);
}
BENCHMARK(BM_LcdWriteOrColumnLockHeld);

}  // namespace
