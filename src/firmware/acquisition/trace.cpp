#include "acquisition/trace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "acquisition/samples.h"
#include "app/firmware_state.h"
#include "app/settings.h"
#include "display/geometry.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "platform/platform.h"

std::array<std::uint8_t, TRACE_COLUMNS> trace_new{};
std::array<std::uint8_t, TRACE_COLUMNS> trace_shown{};
TraceRecord file_slot;

namespace {

// The demonstration wave the reference record holds until the first F.LOAD: a damped
// oscillation about row 100, a flat stretch, and a second damped burst from column 225.
constexpr TraceRecord REF_WAVE_START = {
    {
        // clang-format off
        /*   0 */ 100, 116, 130, 144, 157, 167, 175, 181, 185, 185,
        /*  10 */ 184, 179, 173, 164, 153, 141, 128, 114, 100,  86,
        /*  20 */  73,  60,  49,  40,  33,  27,  24,  24,  25,  29,
        /*  30 */  35,  43,  52,  63,  75,  87, 100, 112, 124, 135,
        /*  40 */ 145, 153, 160, 164, 167, 167, 166, 163, 157, 150,
        /*  50 */ 142, 133, 122, 111, 100,  89,  79,  70,  61,  54,
        /*  60 */  48,  44,  42,  42,  43,  46,  50,  57,  64,  72,
        /*  70 */  81,  90, 100, 109, 118, 126, 133, 139, 144, 147,
        /*  80 */ 149, 149, 148, 146, 142, 137, 130, 124, 116, 108,
        /*  90 */ 100,  93,  85,  79,  73,  68,  64,  61,  60,  60,
        /* 100 */  61,  63,  66,  70,  75,  81,  87,  93, 100, 106,
        /* 110 */ 112, 117, 122, 125, 128, 130, 131, 131, 131, 129,
        /* 120 */ 126, 123, 119, 115, 110, 105, 100,  96,  91,  88,
        /* 130 */  84,  81,  79,  78,  77,  78,  78,  80,  82,  84,
        /* 140 */  87,  90,  93,  97, 100, 103, 106, 108, 110, 112,
        /* 150 */ 113, 114, 114, 113, 113, 112, 110, 109, 107, 105,
        /* 160 */ 104, 102, 100,  99,  97,  96,  96,  95,  95,  95,
        /* 170 */  95,  96,  96,  97,  97,  98,  99,  99, 100, 100,
        /* 180 */ 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
        /* 190 */ 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
        /* 200 */ 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
        /* 210 */ 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
        /* 220 */ 100, 100, 100, 100, 100, 115, 129, 141, 151, 160,
        /* 230 */ 165, 169, 170, 169, 167, 162, 156, 148, 139, 130,
        /* 240 */ 120, 110, 100,  91,  82,  75,  68,  63,  59,  57,
        /* 250 */  56,  56,  58,  61,  64,  69,  75,  81,  87,  94,
        /* 260 */ 100, 106, 112, 117, 121, 125, 127, 129, 130, 130,
        /* 270 */ 128, 127, 124, 121, 117, 113, 109, 104, 100,  96,
        /* 280 */  92,  88,  85,  83,  81,  80,  79,  79,  80,  81,
        /* 290 */  83,  85,  88,  91,  94,  97, 100, 103, 106, 108,
        // clang-format on
    },
    4,
    7,
};

// Display transform of each range: row = v / divisor + offset, v being the raw row.
struct RowTransform {
    std::int32_t divisor;
    std::int32_t offset;
};
constexpr std::array<RowTransform, 12> ROW_TRANSFORM = {{
    {32, 45},  // vdiv 0
    {5, -35},  // vdiv 1
    {8, 65},   // vdiv 2
    {8, 90},   // vdiv 3
    {1, 0},    // vdiv 4
    {2, 55},   // vdiv 5
    {4, 83},   // vdiv 6
    {1, 0},    // vdiv 7
    {2, 55},   // vdiv 8
    {4, 83},   // vdiv 9
    {1, 0},    // vdiv 10
    {1, 0},    // vdiv 11
}};

// The trace is kept on the frame: rows GRID_BOTTOM..GRID_TOP, from the column right of its
// left edge.
constexpr std::int32_t ROW_BOTTOM = GRID_BOTTOM;
constexpr std::int32_t ROW_TOP = GRID_TOP;
constexpr std::int32_t YPOS_CENTRE = 110;
constexpr std::int32_t WINDOW_LEAD = 150;  // the window starts 150 samples before trig_pos
constexpr std::uint16_t FIRST_TRACE_X = GRID_LEFT + 1;

constexpr std::int32_t clamp_row(std::int32_t row) {
    return std::clamp(row, ROW_BOTTOM, ROW_TOP);
}

std::uint16_t free_running_trig_pos() {
    const std::int64_t seconds = host_time_seconds();
    return static_cast<std::uint16_t>(((seconds % 10 + 10) % 10) * 10);
}

// Takes the layer away from rows a..b of column x. The device places the cursor on every
// pixel and erases there, which moves it up only where it took something away; so it ends on
// the top row, or one above it when that row held the layer.
void erase_run(std::uint16_t x, std::int32_t a, std::int32_t b, std::uint16_t colour) {
    const std::int32_t high = std::max(a, b);
    const unsigned layer = layer_index(colour);
    bool took_top = false;
    if (layer < LAYERS.size()) {
        for (std::int32_t y = std::min(a, b); y <= high; ++y) {
            took_top = lcd_take_layer(x, static_cast<std::uint16_t>(y), layer);
        }
    }
    lcd_place(x, static_cast<std::uint16_t>(high));
    if (took_top) lcd_advance();
}

// ORs the colour into rows a..b of column x, the cursor ending one row above the top. A run
// that would climb past the top row goes on at the foot of the next column, as the cursor
// does: that one is drawn pixel by pixel.
void draw_run(std::uint16_t x, std::int32_t a, std::int32_t b, std::uint16_t colour) {
    const std::int32_t low = std::min(a, b);
    const std::int32_t high = std::max(a, b);
    if (high >= LCD_HEIGHT - 1 || x >= LCD_WIDTH) {
        lcd_place(x, static_cast<std::uint16_t>(low));
        for (std::int32_t n = high - low; n >= 0; --n) lcd_write_or(colour);
        return;
    }
    const std::uint16_t bits = colour_to_lcd(colour);
    for (std::int32_t y = low; y <= high; ++y) {
        const auto row = static_cast<std::uint16_t>(y);
        lcd_put(static_cast<std::uint16_t>(lcd_read(x, row) | bits), row, x);
    }
    lcd_place(x, static_cast<std::uint16_t>(high + 1));
}

// For each slot of the layer table: the LCD value of its composite and what that value
// becomes when the trace is taken away, the value itself when the composite holds no trace
// (or the slot is empty: black stays black).
struct TraceErase {
    std::uint16_t value = 0;
    std::uint16_t without = 0;
};

constexpr std::array<TraceErase, LAYER_SLOTS.size()> make_trace_erase() {
    std::array<TraceErase, LAYER_SLOTS.size()> table{};
    constexpr unsigned layer = layer_index(LAYER_TRACE);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const LayerSlot& slot = LAYER_SLOTS[i];
        const bool holds = (slot.members & (1u << layer)) != 0;
        table[i] = {slot.lcd_value, holds ? colour_to_lcd(slot.without[layer]) : slot.lcd_value};
    }
    return table;
}

constexpr std::array<TraceErase, LAYER_SLOTS.size()> TRACE_ERASE = make_trace_erase();

// The value a pixel is left with once the trace is taken away: a composite holding it loses
// its bits, any other value stays. Without a branch of its own: the rows of a jumpy trace
// give no pattern to predict.
inline std::uint16_t without_trace(std::uint16_t value) {
    const TraceErase& e = TRACE_ERASE[layer_slot_of(value)];
    const auto same = static_cast<std::uint16_t>(-static_cast<int>(e.value == value));
    return static_cast<std::uint16_t>((e.without & same) | (value & ~same));
}

// Tells the compiler what holds here, so that it can drop what lcd_put checks again.
inline void known(bool holds) {
#if defined(__GNUC__)
    if (!holds) __builtin_unreachable();
#else
    (void)holds;
#endif
}

// Rows a..b of column x given f of what they hold, each pixel stored only when that changes it.
// The trace's columns lie inside the frame, its rows on the screen (on the frame but for the
// row 0 of a trace never drawn), and every pixel it stores gains or loses all of its bits: so
// much of what lcd_put tests is known to pass.
// Most of the trace crosses black, so one value, Usual, mostly becomes Becomes without f's
// look-up. Both reach one lcd_put: with a single store in it the loop is small enough for
// GCC to give a host that keeps no copy of the picture a loop of its own.
template <std::uint16_t Usual, std::uint16_t Becomes, typename F>
void recolour_rows(std::uint16_t x, std::int32_t a, std::int32_t b, F f) {
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    known(x > GRID_LEFT && x <= GRID_RIGHT && a >= 0 && b < LCD_HEIGHT);
    for (std::int32_t y = a; y <= b; ++y) {
        const auto row = static_cast<std::uint16_t>(y);
        const std::uint16_t was = lcd_frame.px[row * LCD_WIDTH + x];
        const std::uint16_t value = was == Usual ? Becomes : f(was);
        if (value == was) continue;
        known((was & trace_bits) == trace_bits || (value & trace_bits) == trace_bits);
        lcd_put(value, row, x);
    }
}

// Rows a..b of column x given the trace's bits. No value is singled out here: ORing the bits
// in is as short as storing a constant, and a test for black, which the graticule's dots and
// lines break at no predictable row, would cost more than it saves.
inline void gain_rows(std::uint16_t x, std::int32_t a, std::int32_t b) {
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    known(x > GRID_LEFT && x <= GRID_RIGHT && a >= ROW_BOTTOM && b <= ROW_TOP);
    for (std::int32_t y = a; y <= b; ++y) {
        const auto row = static_cast<std::uint16_t>(y);
        const auto value = static_cast<std::uint16_t>(lcd_frame.px[row * LCD_WIDTH + x] | trace_bits);
        known((value & trace_bits) == trace_bits);
        lcd_put(value, row, x);
    }
}

// Rows a..b of column x all gaining the trace (draw) or all losing it: both loops in one
// routine, called once a run.
[[gnu::noinline]] void recolour_run(std::uint16_t x, std::int32_t a, std::int32_t b, bool draw) {
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    if (draw) {
        // The new rows are kept on the frame, where every store counts for the graticule.
        known(a >= ROW_BOTTOM && b <= ROW_TOP);
        gain_rows(x, a, b);
    } else {
        recolour_rows<trace_bits, 0>(x, a, b, [](std::uint16_t was) { return without_trace(was); });
    }
}

// Takes the old segment of column x (rows old_low..old_high, when erase) away and ORs the new
// one (new_low..new_high, when draw) in, each pixel stored once with what the erase and then
// the draw would have left. On the new segment that is the OR alone: a pixel holding all of
// the trace's bits gets itself back from erase and OR, a composite as much as any other. So
// only the old rows outside the new segment are erased, and a row in both is mostly left
// alone. The cursor ends where the two runs would leave it. Rows are on the frame, so the
// column never climbs past the top row.
void redraw_column(std::uint16_t x, std::int32_t old_low, std::int32_t old_high, bool erase,
                   std::int32_t new_low, std::int32_t new_high, bool draw) {
    if (!draw) {
        // Read before the erase: whether it takes something from the top row.
        const std::uint16_t top = lcd_frame.px[old_high * LCD_WIDTH + x];
        const bool took_top = erase && without_trace(top) != top;
        if (erase) recolour_run(x, old_low, old_high, false);
        lcd_place(x, static_cast<std::uint16_t>(old_high));
        if (took_top) lcd_advance();
        return;
    }
    if (erase) {
        recolour_run(x, old_low, std::min(old_high, new_low - 1), false);
        recolour_run(x, std::max(old_low, new_high + 1), old_high, false);
    }
    recolour_run(x, new_low, new_high, true);
    lcd_place(x, static_cast<std::uint16_t>(new_high + 1));
}

// c ? a : b by a mask, which the compiler keeps as it is rather than as a branch: which of two
// rows a jumpy trace needs follows no pattern a predictor could learn.
inline std::int32_t row_if(bool c, std::int32_t a, std::int32_t b) {
    const std::int32_t m = -static_cast<std::int32_t>(c);
    return (a & m) | (b & ~m);
}

// The rows of held columns (below) that change, planned for every column at once and stored
// after the last: all the rows that lose the trace, then all that gain it, those of one length
// one after another. Which of the two a column's run is depends on the signal alone, so
// ordered this way no branch chooses between the two loops, and each loop runs over every run
// without a call a run. And where a jumpy trace ends a run follows no pattern, but the end of
// a row loop that comes after as many rows as the loop before it is one a predictor learns.
// Runs longer than the predictor could follow share one class. The pixels are apart, so the
// order of the stores changes nothing.
struct HeldRun {
    std::uint16_t x;
    std::int16_t low;
    std::int16_t high;
};
constexpr std::int32_t LENGTH_CLASSES = 32;
// The class of a run with no rows, or of a column not held: ordered after every other, and
// never stored.
constexpr std::int16_t NO_ROWS = 2 * LENGTH_CLASSES;

// Each column's rows before and after, one entry ahead (entry 0 repeats column 0's: the first
// column's segment is its own row), and the two runs of each column: at the foot (the old
// segment's lowest rows, or the new one's) and at the head. Arrays side by side, so that the
// compiler works out many columns in one step.
struct HeldPlan {
    std::array<std::int16_t, TRACE_COLUMNS + 1> old_rows{};
    std::array<std::int16_t, TRACE_COLUMNS + 1> new_rows{};
    std::array<std::int16_t, TRACE_COLUMNS> foot_low{};
    std::array<std::int16_t, TRACE_COLUMNS> foot_high{};
    std::array<std::int16_t, TRACE_COLUMNS> head_low{};
    std::array<std::int16_t, TRACE_COLUMNS> head_high{};
    std::array<std::int16_t, TRACE_COLUMNS> foot_class{};
    std::array<std::int16_t, TRACE_COLUMNS> head_class{};
    // A column along the edge now, or not drawn last time (along the edge then): redrawn on
    // its own, as when the old trace is not known whole.
    std::array<std::int16_t, TRACE_COLUMNS> on_its_own{};
};
HeldPlan held_plan;
std::array<HeldRun, 2 * TRACE_COLUMNS> by_class;

// Plans columns 0..columns-1 of a draw whose old segments every hold all of the trace's bits,
// the new rows given: there the OR changes nothing, so only the rows in one segment and not
// the other change. Returns whether any column is to be redrawn on its own. Written for every
// column alike, in rows' width and with choices rather than branches, so that the compiler takes
// eight or more columns at a time.
bool plan_held_columns(int columns) {
    using Row = std::int16_t;
    constexpr Row bottom = ROW_BOTTOM;
    constexpr Row top = ROW_TOP;
    constexpr Row longest = LENGTH_CLASSES - 1;
    HeldPlan& p = held_plan;
    Row any_on_its_own = 0;
    for (int d = 0; d < columns; ++d) {
        const Row before_old = p.old_rows[d];
        const Row old = p.old_rows[d + 1];
        const Row before_new = p.new_rows[d];
        const Row cur = p.new_rows[d + 1];
        const Row old_low = std::min(before_old, old);
        const Row old_high = std::max(before_old, old);
        const Row new_low = std::min(before_new, cur);
        const Row new_high = std::max(before_new, cur);
        // Each test a choice of its own: a compiler takes a choice over many columns at once,
        // but not the branches that && and || are.
        const Row new_flat = before_new == cur ? 1 : 0;
        const Row new_on_edge = (cur == bottom ? 1 : 0) | (cur == top ? 1 : 0);
        const Row old_flat = before_old == old ? 1 : 0;
        const Row old_on_edge = (old == bottom ? 1 : 0) | (old == top ? 1 : 0);
        const Row on_its_own =
            static_cast<Row>((new_flat & new_on_edge) | (old_flat & old_on_edge));
        // The foot gains rows when the new segment reaches lower, the head when it reaches higher.
        const Row foot_low = std::min(new_low, old_low);
        const Row foot_high = new_low < old_low ? std::min<Row>(new_high, old_low - 1)
                                                : std::min<Row>(old_high, new_low - 1);
        const Row head_low = new_high > old_high ? std::max<Row>(new_low, old_high + 1)
                                                 : std::max<Row>(old_low, new_high + 1);
        const Row head_high = std::max(new_high, old_high);
        // A run's class: its kind's (losing first), then its length, the longest sharing one.
        const Row foot_class =
            static_cast<Row>((new_low < old_low ? LENGTH_CLASSES : 0) +
                             std::clamp<Row>(static_cast<Row>(foot_high - foot_low), 0, longest));
        const Row head_class =
            static_cast<Row>((new_high > old_high ? LENGTH_CLASSES : 0) +
                             std::clamp<Row>(static_cast<Row>(head_high - head_low), 0, longest));
        p.foot_low[d] = foot_low;
        p.foot_high[d] = foot_high;
        p.head_low[d] = head_low;
        p.head_high[d] = head_high;
        const Row foot_kept = foot_low <= foot_high ? foot_class : NO_ROWS;
        const Row head_kept = head_low <= head_high ? head_class : NO_ROWS;
        p.foot_class[d] = on_its_own != 0 ? NO_ROWS : foot_kept;
        p.head_class[d] = on_its_own != 0 ? NO_ROWS : head_kept;
        p.on_its_own[d] = on_its_own;
        any_on_its_own = static_cast<Row>(any_on_its_own | on_its_own);
    }
    return any_on_its_own != 0;
}

// The planned runs of columns 0..columns-1 in by_class, in the order of their classes; returns
// where the gaining ones start and, in end, where the runs with rows end.
int runs_by_class(int columns, int& end) {
    const HeldPlan& p = held_plan;
    std::array<std::uint16_t, NO_ROWS + 2> first{};
    for (int d = 0; d < columns; ++d) {
        ++first[p.foot_class[d] + 1u];
        ++first[p.head_class[d] + 1u];
    }
    for (std::size_t c = 1; c < first.size(); ++c) {
        first[c] = static_cast<std::uint16_t>(first[c] + first[c - 1]);
    }
    const int gaining = first[LENGTH_CLASSES];
    end = first[NO_ROWS];
    for (int d = 0; d < columns; ++d) {
        const auto x = static_cast<std::uint16_t>(d + FIRST_TRACE_X);
        by_class[first[p.foot_class[d]]++] = {x, p.foot_low[d], p.foot_high[d]};
        by_class[first[p.head_class[d]]++] = {x, p.head_low[d], p.head_high[d]};
    }
    return gaining;
}

// The two loops are spelled out here, as in recolour_run, rather than shared through a helper:
// with one instance called from both places GCC no longer inlines it, a call a run again.
[[gnu::noinline]] void store_held_runs(int columns) {
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    int count = 0;
    const int gaining = runs_by_class(columns, count);
    for (int i = 0; i < gaining; ++i) {
        const HeldRun run = by_class[static_cast<std::size_t>(i)];
        // A held segment's rows are a whole draw's, on the frame.
        known(run.low >= ROW_BOTTOM && run.high <= ROW_TOP);
        recolour_rows<trace_bits, 0>(run.x, run.low, run.high,
                                     [](std::uint16_t was) { return without_trace(was); });
    }
    for (int i = gaining; i < count; ++i) {
        const HeldRun run = by_class[static_cast<std::size_t>(i)];
        known(run.low >= ROW_BOTTOM && run.high <= ROW_TOP);
        gain_rows(run.x, run.low, run.high);
    }
}

// The rows a column's segment covers: from the row of the column before to its own, the lower
// of the two chosen without a branch.
struct Segment {
    std::int32_t low;
    std::int32_t high;
};

inline Segment segment_of(std::int32_t before, std::int32_t here) {
    const bool rising = before < here;
    return {row_if(rising, before, here), row_if(rising, here, before)};
}

// True when taking the old segment of column x away and drawing the new one would store
// every pixel with the value it already has: both segments cover the same rows and each of
// those pixels already holds all of the trace's bits. Taking the trace away leaves the other
// layers of a composite and drawing it ORs the same bits back; a pixel that is no composite
// is left alone by the erase and unchanged by the OR. Such a column (with a steady signal,
// almost every column of every pass) is left as it is.
bool redraw_is_idle(std::uint16_t x, Segment old, Segment now) {
    if (old.low != now.low || old.high != now.high) return false;
    constexpr std::uint16_t trace_bits = colour_to_lcd(LAYER_TRACE);
    // Rows are clamped to the frame, so every pixel of the column is on the screen.
    const std::uint16_t* pixel = &lcd_frame.px[old.low * LCD_WIDTH + x];
    for (std::int32_t y = old.low; y <= old.high; ++y, pixel += LCD_WIDTH) {
        if ((*pixel & trace_bits) != trace_bits) return false;
    }
    return true;
}

// What the last draw left: whether drawing the same rows again would store nothing at
// all, and lcd_grid_stores when it finished. While no store since has given a graticule pixel
// the trace's bits or taken them away, every pixel the trace looks at is as that draw left it.
//
// whole: whether it reached every column, so that each column's segment in trace_shown is the
// one it drew (or left alone, already whole). While grid_stores is still lcd_grid_stores,
// every pixel of such a segment keeps all of the trace's bits, whatever else was ORed in. Not
// saved with the state: a loaded state only looks at every pixel once more.
struct LastDraw {
    bool repeatable = false;
    std::uint64_t grid_stores = 0;
    bool whole = false;
};
LastDraw last_draw;

// lcd_grid_stores when the shown trace was last taken away whole (a SCAN page is, as soon as
// it is drawn). While no store since has given a graticule pixel the trace's bits, its
// segments hold no trace any more and taking them away again would find nothing.
struct TraceGone {
    bool valid = false;
    std::uint64_t grid_stores = 0;
};
TraceGone trace_gone;

bool pixel_holds_trace(std::uint16_t x, std::int32_t row) {
    const LayerSlot* slot = composite_of(lcd_frame.px[row * LCD_WIDTH + x]);
    return slot != nullptr && (slot->members & (1u << layer_index(LAYER_TRACE))) != 0;
}

// True when a whole draw now would change nothing: the last whole draw can be repeated, the
// graticule is as it left it, and every column gets the rows it has. Every column is then
// either left alone (its segment is there, whole) or along an edge with its pixel already
// without the trace. A steady signal takes this path pass after pass.
template <typename Shown>
bool redraw_would_repeat(const Shown& shown) {
    if (!last_draw.repeatable || last_draw.grid_stores != lcd_grid_stores) return false;
    for (int d = 0; d < TRACE_COLUMNS; ++d) {
        if (shown(d) != trace_shown[d]) return false;
    }
    return true;
}

// What trace_scale reads once a sweep.
struct ScaleWindow {
    std::uint16_t vdiv = 0;
    RowTransform transform{1, 0};
    bool free_running = false;
    std::int32_t start = 0;  // sample of column 0, before trig_pos
    std::uint16_t trig_pos = 0;
};

// The loop for the range's divisor, known here, so that the division is a shift or a
// multiply.
template <std::int32_t Divisor>
void scale_columns(int first, ScaleWindow& w) {
    static_assert(Divisor > 0);
    // Copied, so that the row stores cannot change them.
    const std::uint16_t vdiv = w.vdiv;
    const std::int32_t offset = w.transform.offset;
    const auto row_of = [vdiv, offset](std::uint16_t sample) {
        // A raw row is never negative (a 16-bit sample times a positive gain), so dividing
        // it as unsigned gives the same quotient.
        const auto v = static_cast<std::uint32_t>(to_raw_row(sample, vdiv));
        const auto row = static_cast<std::int32_t>(v / static_cast<std::uint32_t>(Divisor));
        return static_cast<std::uint8_t>(clamp_row(row + offset));
    };
    // The window can reach below 0 (NONE with a small x_pos) or past the end (x_pos raised
    // while trig_pos was small): such columns show the edge sample.
    const auto edge_row = [&row_of](std::int32_t k) {
        return row_of(sample_buffer.s[static_cast<std::size_t>(std::clamp(k, 0, SAMPLE_COUNT - 1))]);
    };
    if (w.free_running) {
        for (int j = first; j < TRACE_COLUMNS; ++j) {
            // Read anew for every column, so the window may move within a sweep when the
            // second changes.
            w.trig_pos = free_running_trig_pos();
            trace_new[j] = edge_row(w.start + w.trig_pos + j);
        }
        return;
    }
    // The columns past either end of the memory come first and last, so that the ones
    // between read the samples in order: plain arithmetic, which the compiler may widen.
    const std::int32_t k0 = w.start + w.trig_pos;
    const int inside_from = std::clamp<int>(-k0, first, TRACE_COLUMNS);
    const int inside_to = std::clamp<int>(SAMPLE_COUNT - k0, inside_from, TRACE_COLUMNS);
    for (int j = first; j < inside_from; ++j) trace_new[j] = edge_row(k0 + j);
    if (inside_from < inside_to) {
        const std::uint16_t* samples = &sample_buffer.s[static_cast<std::size_t>(k0 + inside_from)];
        for (int j = inside_from; j < inside_to; ++j) {
            trace_new[j] = row_of(samples[j - inside_from]);
        }
    }
    for (int j = inside_to; j < TRACE_COLUMNS; ++j) trace_new[j] = edge_row(k0 + j);
}

using ScaleColumns = void (*)(int first, ScaleWindow& w);

template <std::size_t... Range>
constexpr std::array<ScaleColumns, sizeof...(Range)> make_scalers(std::index_sequence<Range...>) {
    return {&scale_columns<ROW_TRANSFORM[Range].divisor>...};
}

// Each range's copy of the loop, by vdiv.
constexpr std::array<ScaleColumns, ROW_TRANSFORM.size()> SCALE_COLUMNS =
    make_scalers(std::make_index_sequence<ROW_TRANSFORM.size()>{});

// A column's row and the row of the column before it, in the old trace or the new.
struct ColumnRows {
    std::int32_t before;
    std::int32_t here;

    // A column whose segment stays on the bottom or top edge: such a column is not drawn.
    bool along_edge() const { return before == here && (here == ROW_BOTTOM || here == ROW_TOP); }
};

// Column d redrawn by itself: left alone when it is idle, else its old segment taken away
// (unless the old trace is gone) and the new one drawn, merged. A column along the edge is not
// drawn; one that was along the edge last time was not, so its pixel may lack the trace.
void redraw_own_column(int d, ColumnRows old, ColumnRows now, bool old_gone, bool& repeatable) {
    const auto x = static_cast<std::uint16_t>(d + FIRST_TRACE_X);
    const bool along_edge = now.along_edge();
    const Segment was = segment_of(old.before, old.here);
    const Segment to = segment_of(now.before, now.here);
    if (!along_edge && redraw_is_idle(x, was, to)) {
        // Where the draw would have left the cursor.
        lcd_place(x, static_cast<std::uint16_t>(to.high + 1));
    } else {
        // Old segment away, then the new one, merged: a column whose segments overlap stays
        // right. A trace already gone has nothing to take.
        redraw_column(x, was.low, was.high, !old_gone, to.low, to.high, !along_edge);
    }
    // A column along the edge takes its one pixel away again next time: unless that pixel is
    // already without the trace, the same draw once more would change it.
    if (along_edge && pixel_holds_trace(x, now.here)) repeatable = false;
}

// A draw over an old trace known whole: every column but those along the edge (now or last
// time) is held, its changed rows planned with all the others' and stored after; those along
// the edge are redrawn on their own. The cursor ends where the last column leaves it.
template <typename Shown>
void redraw_held(int columns, const Shown& shown, bool& repeatable) {
    if (columns <= 0) return;
    HeldPlan& p = held_plan;
    p.old_rows[0] = trace_shown[0];
    p.new_rows[0] = static_cast<std::int16_t>(shown(0));
    for (int d = 0; d < columns; ++d) {
        p.old_rows[d + 1] = trace_shown[d];
        p.new_rows[d + 1] = static_cast<std::int16_t>(shown(d));
    }
    // A trace clear of the edges has no column to redraw on its own: then none is looked for.
    const bool any_on_its_own = plan_held_columns(columns);
    for (int d = 0; any_on_its_own && d < columns; ++d) {
        if (p.on_its_own[d] != 0) {
            redraw_own_column(d, {p.old_rows[d], p.old_rows[d + 1]},
                              {p.new_rows[d], p.new_rows[d + 1]}, false, repeatable);
        }
    }
    const int last = columns - 1;
    if (p.on_its_own[last] == 0) {
        const std::int32_t top = std::max(p.new_rows[last], p.new_rows[last + 1]);
        lcd_place(static_cast<std::uint16_t>(last + FIRST_TRACE_X),
                  static_cast<std::uint16_t>(top + 1));
    }
    for (int d = 0; d < columns; ++d) trace_shown[d] = static_cast<std::uint8_t>(p.new_rows[d + 1]);
    store_held_runs(columns);
}

}  // namespace

TraceRecord ref_wave = REF_WAVE_START;

void trace_scale() {
    if (acq.acq_state == ACQ_UNTRIGGERED) acq.trig_pos = WINDOW_LEAD;
    const int first = acq.scan_count;
    if (first >= TRACE_COLUMNS) {
        requests.xbar_dirty = 1;
        return;
    }
    // The settings and the window's start are read once: the row stores below are bytes,
    // which a compiler must assume may change them.
    ScaleWindow w;
    w.vdiv = settings.vdiv;
    // A capture's raw rows are already the graticule's at every range: it is drawn as it is,
    // lifted only by a Y.POS moved since it was taken, before the rows are kept on the frame
    // so that what lay beyond the edge then can come into view.
    const bool live = memory_source.live != 0;
    w.transform = live ? RowTransform{1, live_lift()} : ROW_TRANSFORM[w.vdiv];
    w.free_running = settings.trig_mode == MODE_NONE;
    w.start = acq.page * TRACE_COLUMNS + settings.x_pos - WINDOW_LEAD;
    w.trig_pos = acq.trig_pos;
    acq.acq_state = ACQ_SCALING;
    (live ? &scale_columns<1> : SCALE_COLUMNS[w.vdiv])(first, w);
    acq.trig_pos = w.trig_pos;
    acq.scan_count = TRACE_COLUMNS;
    acq.acq_state = ACQ_SCALED;
    requests.xbar_dirty = 1;
}

void trace_draw() {
    ScopedLock operation(screen_lock);
    // The built-in signals are lifted by Y.POS here; a capture has its offset already.
    const std::int32_t lift =
        memory_source.live != 0 ? 0 : static_cast<std::int32_t>(settings.y_pos) - YPOS_CENTRE;
    const auto shown = [lift](int j) {
        return clamp_row(static_cast<std::int32_t>(trace_new[j]) + lift);
    };
    const int columns = std::min<int>(TRACE_COLUMNS, acq.scan_count);
    if (columns == TRACE_COLUMNS && redraw_would_repeat(shown)) {
        // Where the draw would have left the cursor: on the last column, above its segment
        // when that was left alone, on the top of its old one when it was taken away.
        const std::int32_t prev = trace_shown[TRACE_COLUMNS - 2];
        const std::int32_t last = trace_shown[TRACE_COLUMNS - 1];
        const bool along_edge = ColumnRows{prev, last}.along_edge();
        lcd_place(FIRST_TRACE_X + TRACE_COLUMNS - 1,
                  static_cast<std::uint16_t>(std::max(prev, last) + (along_edge ? 0 : 1)));
    } else {
        bool repeatable = columns == TRACE_COLUMNS;
        const bool old_gone = trace_gone.valid && trace_gone.grid_stores == lcd_grid_stores;
        const bool old_whole =
            !old_gone && last_draw.whole && last_draw.grid_stores == lcd_grid_stores;
        if (old_whole) {
            redraw_held(columns, shown, repeatable);
        } else {
            std::int32_t prev_old = trace_shown[0];
            std::int32_t prev_new = shown(0);
            for (int d = 0; d < columns; ++d) {
                const std::int32_t old = trace_shown[d];
                const std::int32_t cur = shown(d);
                redraw_own_column(d, {prev_old, old}, {prev_new, cur}, old_gone, repeatable);
                trace_shown[d] = static_cast<std::uint8_t>(cur);
                prev_old = old;
                prev_new = cur;
            }
        }
        last_draw = {repeatable, lcd_grid_stores, columns == TRACE_COLUMNS};
    }
    trace_gone.valid = false;
    acq.scan_count = 0;
    acq.sweep_done = 1;

    if ((acq.page + 2) * TRACE_COLUMNS + settings.x_pos + acq.trig_pos >= SAMPLE_COUNT) {
        acq.page = 0;
        acq.acq_state = ACQ_IDLE;
    } else {
        ++acq.page;
    }
    if (settings.trig_mode == MODE_SCAN) {
        // A SCAN page is taken away as soon as it is complete; the next pass draws the next.
        trace_replay(REPLAY_ERASE, LAYER_TRACE);
    } else {
        acq.acq_state = ACQ_IDLE;
    }
}

void trace_replay(std::uint8_t mode, std::uint16_t colour) {
    ScopedLock operation(screen_lock);
    const std::array<std::uint8_t, TRACE_COLUMNS>& source =
        colour == LAYER_REF ? ref_wave.rows : trace_shown;
    std::int32_t prev = source[0];
    for (int i = 0; i < TRACE_COLUMNS; ++i) {
        const auto x = static_cast<std::uint16_t>(i + FIRST_TRACE_X);
        const std::int32_t cur = source[i];
        if (mode == REPLAY_DRAW) {
            draw_run(x, prev, cur, colour);
        } else {
            erase_run(x, prev, cur, colour);
        }
        prev = cur;
    }
    if (mode != REPLAY_DRAW && colour == LAYER_TRACE) trace_gone = {true, lcd_grid_stores};
    if (colour == LAYER_TRACE) last_draw.whole = false;
}

// Saved as they are, with lcd_grid_stores beside them in the state, so that a loaded state
// skips exactly the draws the running one would have.
void trace_state_fields(StateIo& io) {
    io.flag(last_draw.repeatable);
    io.u64(last_draw.grid_stores);
    io.flag(trace_gone.valid);
    io.u64(trace_gone.grid_stores);
    last_draw.whole = false;
}

void trace_reset() {
    last_draw = LastDraw{};
    trace_gone = TraceGone{};
    trace_new.fill(0);
    trace_shown.fill(0);
    ref_wave = REF_WAVE_START;
    file_slot = TraceRecord{};
}
