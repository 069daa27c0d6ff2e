#include "app/firmware_state.h"

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "acquisition/trace.h"
#include "app/core.h"
#include "app/key_queue.h"
#include "app/panel.h"
#include "app/readouts.h"
#include "app/settings.h"
#include "display/lcd.h"
#include "measure/format.h"
#include "measure/measurements.h"
#include "platform/platform.h"

namespace {

// The highest value of each field that indexes a table; the others may hold anything their
// type does, as the firmware clamps them where it uses them.
constexpr std::uint64_t TRIG_MODE_MAX = MODE_SCAN;
constexpr std::uint64_t VDIV_MAX = uv_per_row.size() - 1;
constexpr std::uint64_t TDIV_MAX = ns_per_column.size() - 1;
constexpr std::uint64_t MEAS_KIND_MAX = MEAS_VAVG_DC;
constexpr std::uint64_t FOUT_INDEX_MAX = 15;  // sixteen output frequencies
constexpr std::uint64_t MENU_ITEM_MAX = ITEM_COUNT - 1;
constexpr std::uint64_t KEY_SLOT_MAX = 2;
constexpr std::uint64_t UNIT_GROUP_MAX = 3;

void settings_fields(StateIo& io) {
    Settings& s = settings;
    io.u16(s.trig_mode, TRIG_MODE_MAX);
    io.u16(s.vdiv, VDIV_MAX);
    io.u16(s.tdiv, TDIV_MAX);
    io.u16(s.meas_kind, MEAS_KIND_MAX);
    io.u16(s.battery, BATTERY_STATE_MAX);
    io.u16(s.trig_sens);
    io.u16(s.trig_slope);
    io.u16(s.input_scale);
    io.u16(s.save_no);
    io.u16(s.load_no);
    io.u16(s.fout_index, FOUT_INDEX_MAX);
    io.u16(s.x_pos);
    io.u16(s.hold);
    io.u16(s.y_pos);
    io.u16(s.v1);
    io.u16(s.v2);
    io.u16(s.vt);
    io.u16(s.t1);
    io.u16(s.t2);
    io.u16(s.menu_item, MENU_ITEM_MAX);
}

void request_fields(StateIo& io) {
    Requests& r = requests;
    io.u8s(r.item_dirty.data(), r.item_dirty.size());
    io.u8s(r.popup_clear.data(), r.popup_clear.size());
    io.u8(r.markers_dirty);
    io.u8(r.xbar_dirty);
    io.u8(r.trig_band_clear);
    io.u8(r.ypos_line_hidden);
    io.u8(r.vt_line_hidden);
    io.u8(r.v1_line_hidden);
    io.u8(r.v2_line_hidden);
    io.u8(r.t1_line_hidden);
    io.u8(r.t2_line_hidden);
    io.u8(blink.blink_phase);
    io.u8(blink.blink_on);
    std::uint8_t last_key = blink.last_key;
    io.u8(last_key, KEY_RIGHT);
    if (io.mode() == StateIo::READ) blink.last_key = static_cast<KeyCode>(last_key);
}

void key_queue_fields(StateIo& io) {
    io.u8s(key_queue.key_slots.data(), key_queue.key_slots.size(), KEY_RIGHT);
    io.i32(key_queue.key_rd, KEY_SLOT_MAX);
    io.i32(key_queue.key_wr, KEY_SLOT_MAX);
}

void acquisition_fields(StateIo& io) {
    io.u8(acq.acq_state, ACQ_SCALING);
    io.u16(acq.trig_pos);
    io.u16(acq.scan_count);
    io.u8(acq.page);
    io.u8(acq.sweep_done);
    io.u16s(sample_buffer.s.data(), sample_buffer.s.size());
    io.u8(memory_source.live, 1);
    io.u16(memory_source.ground_row);
}

// The source the start-up and a new signal fill the memory from: its table only as long as
// it is.
void signal_fields(StateIo& io) {
    SignalSource& src = signal_source;
    io.u8(src.kind);
    io.u16(src.period);
    io.u16(src.min);
    io.u16(src.max);
    io.u16(src.phase);
    io.u8(src.duty);
    io.u32(src.seed);
    io.u16(src.level);
    const auto count = static_cast<std::size_t>(io.u16(src.count, SIGNAL_TABLE_SIZE));
    io.u16s(src.table.data(), count);
    if (io.mode() == StateIo::READ) {
        for (std::size_t i = count; i < src.table.size(); ++i) src.table[i] = 0;
    }
}

void trace_fields(StateIo& io) {
    io.u8s(trace_new.data(), trace_new.size());
    // A draw leaves its rows on the graticule (0 before the first): the next draw takes the
    // trace away from those rows, so one past the screen would store off the frame.
    io.u8s(trace_shown.data(), trace_shown.size(), GRID_TOP);
    for (TraceRecord* record : {&ref_wave, &file_slot}) {
        io.u8s(record->rows.data(), record->rows.size());
        // F.LOAD makes these the settings' ranges.
        io.u8(record->vdiv, VDIV_MAX);
        io.u8(record->tdiv, TDIV_MAX);
    }
    trace_state_fields(io);
}

void text_fields(StateIo& io) {
    ShownTexts& t = shown_texts;
    for (auto* field : {&t.vt_number, &t.v_number, &t.dt_number, &t.meas_number}) {
        io.chars(*field, sizeof *field);
    }
    for (auto* field : {&t.vt_unit, &t.v_unit, &t.dt_unit, &t.meas_unit}) {
        io.chars(*field, sizeof *field);
    }
    io.chars(t.meas_name, sizeof t.meas_name);
    io.chars(t.vdiv, sizeof t.vdiv);
    io.chars(t.tdiv, sizeof t.tdiv);
    std::uint8_t group = static_cast<std::uint8_t>(num_text.unit_group);
    io.u8(group, UNIT_GROUP_MAX);
    if (io.mode() == StateIo::READ) num_text.unit_group = static_cast<std::int8_t>(group);
    io.i8(num_text.length);
    io.chars(num_text.text, sizeof num_text.text);
    io.chars(file_no_text, sizeof file_no_text);
}

// The frame, its cursor and the store count the trace's skips are measured against. A read
// stores only the pixels that change and mirrors those to the host.
void lcd_fields(StateIo& io) {
    auto& px = lcd_frame.px;
    if (io.mode() == StateIo::READ) {
        if (const std::uint8_t* p = io.bytes_in(2 * px.size())) {
            for (std::size_t i = 0; i < px.size(); ++i) {
                const std::uint16_t value = StateIo::u16_at(p + 2 * i);
                if (value == px[i]) continue;
                px[i] = value;
                host_put_pixel(lcd_to_host(value), static_cast<std::uint16_t>(i / LCD_WIDTH),
                               static_cast<std::uint16_t>(i % LCD_WIDTH));
            }
        }
    } else {
        io.u16s(px.data(), px.size());
    }
    io.u16(lcd_cursor.x);
    io.u16(lcd_cursor.y);
    io.u64(lcd_grid_stores);
}

}  // namespace

void firmware_state_fields(StateIo& io) {
    settings_fields(io);
    request_fields(io);
    key_queue_fields(io);
    acquisition_fields(io);
    signal_fields(io);
    trace_fields(io);
    text_fields(io);
    menu_keys_state_fields(io);
    core_state_fields(io);
    lcd_fields(io);
}

std::size_t firmware_state_size() {
    StateIo io(StateIo::COUNT, nullptr, 0);
    firmware_state_fields(io);
    return io.used();
}

std::size_t firmware_state_save(std::span<std::uint8_t> out) {
    ScopedLock guard(screen_lock);  // the key queue's guard
    StateIo io(StateIo::WRITE, out.data(), out.size());
    firmware_state_fields(io);
    return io.ok() ? io.used() : 0;
}

bool firmware_state_load(std::span<const std::uint8_t> bytes) {
    ScopedLock guard(screen_lock);  // the key queue's, and the host copy's for the pixels
    // Neither pass writes through the pointer: a check and a read only look at the bytes.
    auto* data = const_cast<std::uint8_t*>(bytes.data());
    StateIo check(StateIo::CHECK, data, bytes.size());
    firmware_state_fields(check);
    if (!check.ok() || check.used() != bytes.size()) return false;
    StateIo read(StateIo::READ, data, bytes.size());
    firmware_state_fields(read);
    return read.ok();
}
