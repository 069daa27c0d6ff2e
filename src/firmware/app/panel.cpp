/*
 * Draws the status lines, the right-hand labels with their boxes, the markers and the position
 * bar, working from request flags instead of redrawing everything on every pass. panel_refresh
 * serves the flags in a fixed order: boxes to take away, items from 0 up, the trigger band, the
 * markers, the bar. Drawing an item from settings can raise further flags; those whose turn is
 * still to come are served in the same pass, the others in the next. The items share
 * blink.blink_on and num_text, so the order in which they are drawn matters. Several readouts also
 * leave a copy of their text in shown_texts.
 */
#include "app/panel.h"

#include <array>
#include <cstdint>

#include "acquisition/samples.h"
#include "acquisition/trace.h"
#include "app/readouts.h"
#include "app/settings.h"
#include "display/geometry.h"
#include "display/layers.h"
#include "display/lcd.h"
#include "display/markers.h"
#include "display/palette.h"
#include "display/text.h"
#include "measure/format.h"
#include "measure/measurements.h"
#include "platform/platform.h"

// Scratch for the number on the file line, shared by F.SAVE and F.LOAD, so it holds whichever
// number was drawn last. It stays outside the unnamed namespace and so has external linkage.
char file_no_text[4] = "000";

namespace {

constexpr std::array<const char*, 5> trig_mode_texts = {"AUTO", "NORM", "SIGN", "NONE", "SCAN"};

// Indexed by settings.vdiv. Every text is eight characters long, so a new range fully replaces the
// old one. The last three entries serve the .1 input scale: realign_vdiv moves index 6 to 9, which
// turns 2V/Div into 20V/Div.
constexpr std::array<const char*, 12> vdiv_texts = {"20mV/Div", "50mV/Div", "0.1V/Div", "0.2V/Div",
                                                    "0.5V/Div", " 1V/Div ", " 2V/Div ", " 5V/Div ",
                                                    " 10V/Div", " 20V/Div", " 50V/Div", "100V/Div"};

// Indexed by settings.tdiv, which tdiv_key keeps within 0..21. All texts are padded to nine
// characters, so none leaves the tail of a longer one behind.
constexpr std::array<const char*, 22> tdiv_texts = {
    " 1uS/Div ", " 2uS/Div ", " 5uS/Div ", " 10uS/Div", " 20uS/Div", " 50uS/Div",
    "100uS/Div", "200uS/Div", "500uS/Div", " 1mS/Div ", " 2mS/Div ", " 5mS/Div ",
    " 10mS/Div", " 20mS/Div", " 50mS/Div", " 0.1S/Div", " 0.2S/Div", " 0.5S/Div",
    "  1S/Div ", "  2S/Div ", "  5S/Div ", " 10S/Div "};

// Six characters each, the width left between the box's side pieces in the ITEM_FOUT case; a
// longer text would run into the closing piece.
constexpr std::array<const char*, 16> fout_texts = {
    " 1MHz ", "500KHz", "200KHz", "100KHz", " 50KHz", " 20KHz", " 10KHz", " 5KHZ ",
    " 2KHz ", " 1KHz ", " 500Hz", " 200Hz", " 100Hz", " 50Hz ", " 20 Hz", " 10Hz "};

// Indexed by settings.meas_kind, which meas_key wraps within 0..6; seven characters each.
constexpr std::array<const char*, 7> meas_names = {" FREQN ", " CYCLE ", "  DUTY ", "AC.Vp-p",
                                                   "AC.Vrms", "AC.Vavg", "DC.Vavg"};

// The battery glyphs of the font: left end, middle, right end, empty or filled.
constexpr std::array<const char*, 5> battery_texts = {"\x7E\x60\x27", "\x7E\x60\x7D",
                                                      "\x7E\x7C\x7D", "\x7B\x7C\x7D", "USB"};
// Shares its index, settings.battery, with battery_texts, so the two tables must keep the same
// length and order.
constexpr std::array<std::uint16_t, 5> battery_colours = {COLOUR_RED, COLOUR_YELLOW, COLOUR_GREEN,
                                                          COLOUR_GREEN, COLOUR_GREEN};

// Box pieces of the font: corners, six edge characters, corners.
constexpr const char* POPUP_TOP = "\x22\x3B\x3B\x3B\x3B\x3B\x3B\x23";
// Both edges are eight characters wide, and so are the middle texts given to popup: a side piece,
// six characters, a side piece.
constexpr const char* POPUP_BOTTOM = "\x24\x5C\x5C\x5C\x5C\x5C\x5C\x26";

// The label row of right-hand item 6..14: 195 for item 6, 20 rows lower per item.
constexpr std::uint16_t label_row(int item) {
    // Item 7 gives 195 - 20 = 175 and item 14 gives 195 - 160 = 35.
    return static_cast<std::uint16_t>(195 - 20 * (item - ITEM_TRIG_SENS));
}

void popup(std::uint16_t y, const char* middle) {
    draw_text(POPUP_LEFT, static_cast<std::uint16_t>(y + 12), LAYER_TRIGGER, TEXT_OR, POPUP_TOP);
    draw_text(POPUP_LEFT, y, LAYER_TRIGGER, TEXT_OR, middle);
    draw_text(POPUP_LEFT, static_cast<std::uint16_t>(y - 12), LAYER_TRIGGER, TEXT_OR, POPUP_BOTTOM);
}

// Blinking items that are not selected draw plainly, and so does every item after them in
// this pass: blink_on is left at 0 on purpose.
void check_selection(int item) {
    // Must run before the item's draw_text, which reads blink_on. The zero also reaches the end of
    // refresh_item, where it drops the request, so an unselected item is drawn once and not on
    // every lit pass.
    if (settings.menu_item != item) blink.blink_on = 0;
}

// Only tests and leaves blink_on alone, unlike check_selection, so the right-hand items that use
// it do not change how later items are drawn.
bool selected(int item) {
    return settings.menu_item == item;
}

// Writes three digits with leading zeros: 207 gives 2, then 20 % 10 = 0, then 7. The mask keeps
// the number within 0..255, so the hundreds digit is never above 2.
void set_file_no_text(std::uint16_t number) {
    const unsigned n = number & 0xFFu;
    file_no_text[0] = static_cast<char>('0' + n / 100);
    file_no_text[1] = static_cast<char>('0' + n / 10 % 10);
    file_no_text[2] = static_cast<char>('0' + n % 10);
    file_no_text[3] = '\0';
}

// Overwrites the columns of the V1-V2 readout. leave_item in menu_keys.cpp requests V1 and V2
// again when the selection leaves the two file items, but not when it moves between them.
void file_line(const char* title, std::uint16_t number) {
    draw_text(89, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, title);
    set_file_no_text(number);
    draw_text(165, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, file_no_text);
    draw_text(189, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, " ");
}

// Readouts are formed in 64 bits: 299 columns at 10 S/Div is far beyond 32 bits of ns.
std::int64_t row_span_uv(std::int32_t rows) {
    // The row count is signed and the result keeps its sign. settings.vdiv must already fit the
    // input scale's range, as it is used here as an index unchecked.
    return static_cast<std::int64_t>(rows) * uv_per_row[settings.vdiv];
}

// The time from T1 to T2, negative when T2 stands left of T1. format_eng leaves both the digits
// and the unit's index in num_text, which the next readout overwrites, so drawing and copying
// finish here.
void delta_t_readout() {
    const std::int32_t columns = static_cast<std::int32_t>(settings.t2) - settings.t1;
    format_eng(static_cast<std::int64_t>(columns) * ns_per_column[settings.tdiv], num_text);
    draw_text(199, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, "[T=");
    draw_text(224, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, num_text.text);
    draw_text(264, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, time_units[num_text.unit_group]);
    shown_copy(shown_texts.dt_number, num_text.text);
    shown_copy(shown_texts.dt_unit, time_units[num_text.unit_group]);
}

// The value is V1 minus V2, whichever of the two items asked for it; both cases call this, so a
// change to either cursor updates the one shared number.
void v_readout() {
    format_eng(row_span_uv(static_cast<std::int32_t>(settings.v1) - settings.v2), num_text);
    draw_text(139, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, num_text.text);
    draw_text(179, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, volt_units[num_text.unit_group]);
    shown_copy(shown_texts.v_number, num_text.text);
    shown_copy(shown_texts.v_unit, volt_units[num_text.unit_group]);
}

// Vt is measured from Y.POS, not from the grid's bottom, so moving either one changes the number.
// Only the label takes the highlight.
void vt_readout() {
    format_eng(row_span_uv(static_cast<std::int32_t>(settings.vt) - settings.y_pos), num_text);
    draw_text(3, BOTTOM_LINE_ROW, COLOUR_YELLOW, blink.blink_on, "Vt");
    draw_text(20, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, "=");
    draw_text(28, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, num_text.text);
    draw_text(68, BOTTOM_LINE_ROW, COLOUR_YELLOW, TEXT_NORMAL, volt_units[num_text.unit_group]);
    shown_copy(shown_texts.vt_number, num_text.text);
    shown_copy(shown_texts.vt_unit, volt_units[num_text.unit_group]);
}

// The band rows: below vt going down, then above vt going up, at even offsets below
// trig_sens. The Vt line routines act on settings.vt, so each row is lent to it in turn.
void band_rows(void (*line)()) {
    const std::int32_t v = settings.vt;
    const std::int32_t t = settings.trig_sens;
    // With vt 100 and trig_sens 5 this visits rows 98 and 96, and the loop below visits 102 and
    // 104. A trig_sens of 2 or less gives no rows at all.
    for (std::int32_t r = v - 2; r > v - t; r -= 2) {
        settings.vt = static_cast<std::uint16_t>(r);
        line();
    }
    for (std::int32_t r = v + 2; r < v + t; r += 2) {
        settings.vt = static_cast<std::uint16_t>(r);
        line();
    }
    // Without this the trigger level itself would stay on the last band row.
    settings.vt = static_cast<std::uint16_t>(v);
}

// Draws one requested item and settles its request at the end. Flags raised for higher item
// numbers are served later in the same pass, those for lower numbers in the next one.
void refresh_item(int item) {
    auto& dirty = requests.item_dirty;
    switch (item) {
        case ITEM_TRIG_MODE:
            draw_text(3, TOP_LINE_ROW, COLOUR_GREEN, blink.blink_on,
                      trig_mode_texts[settings.trig_mode]);
            break;
        case ITEM_VDIV:
            check_selection(item);
            draw_text(40, TOP_LINE_ROW, COLOUR_YELLOW, blink.blink_on, vdiv_texts[settings.vdiv]);
            shown_copy(shown_texts.vdiv, vdiv_texts[settings.vdiv]);
            // A new range changes the volts per row, so both voltage readouts are stale.
            // Requesting V1 is enough for the cursor pair, since its case redraws the shared
            // number.
            dirty[ITEM_VT] = 1;
            dirty[ITEM_V1] = 1;
            requests.markers_dirty = 1;
            break;
        case ITEM_TDIV:
            draw_text(109, TOP_LINE_ROW, COLOUR_YELLOW, blink.blink_on, tdiv_texts[settings.tdiv]);
            shown_copy(shown_texts.tdiv, tdiv_texts[settings.tdiv]);
            dirty[ITEM_DELTA_T] = 1;
            break;
        case ITEM_YPOS:
            draw_text(186, TOP_LINE_ROW, LAYER_REF, blink.blink_on, "Y.POS");
            break;
        case ITEM_MEAS:
            // While held, measure_show takes over this field. While running only the name is
            // drawn, and the copied number and unit are emptied so that no value from an earlier
            // hold remains in shown_texts.
            if (settings.hold == 1) {
                measure_show();
            } else {
                draw_text(231, TOP_LINE_ROW, COLOUR_WHITE, blink.blink_on,
                          meas_names[settings.meas_kind]);
                shown_copy(shown_texts.meas_name, meas_names[settings.meas_kind]);
                shown_texts.meas_number[0] = '\0';
                shown_texts.meas_unit[0] = '\0';
            }
            break;
        case ITEM_BATTERY:
            check_selection(item);
            draw_text(292, TOP_LINE_ROW, battery_colours[settings.battery], blink.blink_on,
                      battery_texts[settings.battery]);
            break;
        case ITEM_TRIG_SENS:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "TR");
            if (selected(item)) {
                popup(label_row(item), ",TRIG.S]");
                // The band is drawn only while this item is selected; leave_item raises
                // trig_band_clear to have it erased once the selection moves on.
                band_rows(draw_vt_line);
            }
            break;
        case ITEM_TRIG_SLOPE:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL,
                      settings.trig_slope == 0 ? "^S" : "_S");
            if (selected(item))
                popup(label_row(item), settings.trig_slope == 0 ? ",SLOPE^]" : ",SLOPE_]");
            requests.markers_dirty = 1;
            break;
        case ITEM_INPUT_SCALE:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL,
                      settings.input_scale == 0 ? "*1" : ".1");
            if (selected(item))
                popup(label_row(item), settings.input_scale == 0 ? ",INP*1 ]" : ",INP*.1]");
            requests.markers_dirty = 1;
            // V/div has a lower item number, so panel_refresh has already passed it and the range
            // text follows in the next pass. By then realign_vdiv has set the range for a scale
            // changed by a key.
            dirty[ITEM_VDIV] = 1;
            break;
        case ITEM_FILE_SAVE:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "FS");
            if (selected(item)) {
                popup(label_row(item), ",F.SAVE]");
                file_line("!Save File", settings.save_no);
            }
            requests.markers_dirty = 1;
            break;
        case ITEM_FILE_LOAD:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "FL");
            if (selected(item)) {
                popup(label_row(item), ",F.LOAD]");
                file_line("!Load File", settings.load_no);
            }
            requests.markers_dirty = 1;
            break;
        case ITEM_FOUT: {
            const std::uint16_t row = label_row(item);
            draw_text(LABEL_LEFT, row, COLOUR_YELLOW, TEXT_NORMAL, "Fo");
            if (selected(item)) {
                // The box is built piece by piece because its middle comes from a table. The value
                // starts at column 248 and the closing piece stands at 296, leaving 48 columns for
                // six characters of eight columns each.
                draw_text(POPUP_LEFT, static_cast<std::uint16_t>(row + 12), LAYER_TRIGGER, TEXT_OR,
                          POPUP_TOP);
                draw_text(POPUP_LEFT, row, LAYER_TRIGGER, TEXT_OR, ",");
                draw_text(248, row, LAYER_TRIGGER, TEXT_OR, fout_texts[settings.fout_index]);
                draw_text(296, row, LAYER_TRIGGER, TEXT_OR, "]");
                draw_text(POPUP_LEFT, static_cast<std::uint16_t>(row - 12), LAYER_TRIGGER, TEXT_OR,
                          POPUP_BOTTOM);
            }
            requests.markers_dirty = 1;
            break;
        }
        case ITEM_T2:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "T2");
            if (selected(item)) popup(label_row(item), ",TIME 2]");
            requests.markers_dirty = 1;
            break;
        case ITEM_T1:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "T1");
            if (selected(item)) popup(label_row(item), ",TIME 1]");
            requests.markers_dirty = 1;
            break;
        case ITEM_XPOS:
            draw_text(LABEL_LEFT, label_row(item), COLOUR_YELLOW, TEXT_NORMAL, "T0");
            if (selected(item)) {
                popup(label_row(item), ",X.POS ]");
            } else {
                // Boxes are cleared at the start of a pass, before the items, so this request for
                // slot 8 takes effect in the next pass.
                requests.popup_clear[ITEM_XPOS - ITEM_TRIG_SENS] = 1;
            }
            requests.markers_dirty = 1;
            break;
        case ITEM_RUN_HOLD:
            check_selection(item);
            if (settings.hold == 0) {
                draw_text(284, BOTTOM_LINE_ROW, COLOUR_GREEN, blink.blink_on, "!RUN!");
            } else {
                draw_text(284, BOTTOM_LINE_ROW, COLOUR_RED, blink.blink_on, "HOLD");
            }
            break;
        case ITEM_DELTA_T:
            delta_t_readout();
            break;
        case ITEM_V2:
            check_selection(item);
            // With the V1 case the line reads "V1-V2=" and the number: V1 at column 88, the minus
            // at 105, V2 at 114, the equals sign at 131. The two labels are drawn separately so
            // that each can blink alone.
            draw_text(114, BOTTOM_LINE_ROW, COLOUR_WHITE, blink.blink_on, "V2");
            draw_text(131, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, "=");
            v_readout();
            requests.markers_dirty = 1;
            break;
        case ITEM_V1:
            check_selection(item);
            draw_text(88, BOTTOM_LINE_ROW, COLOUR_WHITE, blink.blink_on, "V1");
            draw_text(105, BOTTOM_LINE_ROW, COLOUR_WHITE, TEXT_NORMAL, "-");
            v_readout();
            requests.markers_dirty = 1;
            break;
        case ITEM_VT:
            check_selection(item);
            vt_readout();
            requests.markers_dirty = 1;
            break;
        default:
            break;
    }
    // Items on the status lines stay requested while drawn highlighted; the right-hand
    // column redraws only on request.
    const bool popup_item = item >= ITEM_TRIG_SENS && item <= ITEM_XPOS;
    // A lit item is thus drawn on every pass until the first unlit one, which draws it plainly and
    // ends the request.
    dirty[item] = popup_item ? 0 : blink.blink_on;
}

// The dotted lines in the order they are refreshed, each drawn or taken away by its flag.
struct MarkerLine {
    // Names the flag inside requests: nonzero calls erase, zero calls draw.
    std::uint8_t Requests::*hidden;
    void (*draw)();
    void (*erase)();
};

// The lambdas read the cursor positions when called, so an entry acts on the current place. A line
// at an earlier position must be erased by whoever moves it, as cursor_key does.
constexpr std::array<MarkerLine, 6> marker_lines = {{
    {&Requests::t1_line_hidden, [] { draw_tcursor_line(settings.t1); },
     [] { erase_tcursor_line(settings.t1); }},
    {&Requests::t2_line_hidden, [] { draw_tcursor_line(settings.t2); },
     [] { erase_tcursor_line(settings.t2); }},
    {&Requests::ypos_line_hidden, draw_ypos_line, erase_ypos_line},
    {&Requests::v1_line_hidden, [] { draw_vcursor_line(settings.v1); },
     [] { erase_vcursor_line(settings.v1); }},
    {&Requests::v2_line_hidden, [] { draw_vcursor_line(settings.v2); },
     [] { erase_vcursor_line(settings.v2); }},
    {&Requests::vt_line_hidden, draw_vt_line, erase_vt_line},
}};

void refresh_markers() {
    for (const MarkerLine& line : marker_lines) {
        (requests.*line.hidden != 0 ? line.erase : line.draw)();
    }
    // The arrows follow all the lines, so whatever a line's erase took from them is put back.
    draw_ypos_arrows();
    draw_vt_arrows();
    draw_vcursor_arrows(settings.v1);
    draw_vcursor_arrows(settings.v2);
    draw_tcursor_arrows(settings.t1);
    draw_tcursor_arrows(settings.t2);
    requests.markers_dirty = 0;
}

// The bar is 21 columns of the track's rows and one row each side, placed by the window's
// position in the buffer scaled to the trace's columns.
constexpr std::uint16_t XBAR_ROW = TRACK_ROW - 1;
constexpr int XBAR_HEIGHT = TRACK_HEIGHT + 2;

// Visits every column, drawing inside the bar and erasing outside it, so the old position need not
// be remembered. The lock covers the whole walk because the LCD cursor is shared state between
// calls; a key_push from the host waits meanwhile.
void refresh_xbar() {
    ScopedLock operation(screen_lock);
    const std::int32_t position = acq.page * TRACE_COLUMNS + acq.trig_pos + settings.x_pos;
    // The shift divides by 4096: position 2048 puts n at half of TRACE_COLUMNS.
    const std::int32_t n = (position * TRACE_COLUMNS) >> 12;
    for (std::int32_t x = GRID_LEFT; x < GRID_RIGHT; ++x) {
        lcd_place(static_cast<std::uint16_t>(x), XBAR_ROW);
        // For n = 100 this holds for columns 102 to 122, the bar's 21. Near the right edge the
        // loop's end cuts the bar short.
        if (n + 1 < x && x < n + 23) {
            for (int row = 0; row < XBAR_HEIGHT; ++row) lcd_write_or(LAYER_CURSOR);
            continue;
        }
        // lcd_erase_layer moves up only when it took something away, so a dark column stops
        // at its first row without the cursor layer; the calls left would only repeat it.
        for (int row = 0; row < XBAR_HEIGHT; ++row) {
            const std::uint16_t y = lcd_cursor.y;
            lcd_erase_layer(LAYER_CURSOR);
            if (lcd_cursor.y == y) break;
        }
    }
    requests.xbar_dirty = 0;
}

}  // namespace

// Serves the requests of one pass. Boxes go first so that one drawn by an item in this pass is not
// wiped again.
void panel_refresh() {
    for (int s = 0; s < POPUP_SLOTS; ++s) {
        if (requests.popup_clear[s] == 0) continue;
        // Slot s belongs to item s + 6, and both rows follow its label row: 16 above and 3 below,
        // so 191 and 172 for slot 1.
        clear_popup(static_cast<std::uint16_t>(211 - 20 * s),
                    static_cast<std::uint16_t>(192 - 20 * s));
        requests.popup_clear[s] = 0;
    }

    // Worked out afresh on each pass, since check_selection may have left it at 0 in the pass
    // before.
    blink.blink_on = blink_lit(blink.blink_phase) ? 1 : 0;

    for (int item = 0; item < ITEM_COUNT; ++item) {
        if (requests.item_dirty[item] != 0) refresh_item(item);
    }

    // Runs after the items and before the markers, so markers requested in this pass are drawn
    // over what the erase leaves. It relies on vt and trig_sens still being those the band was
    // drawn with.
    if (requests.trig_band_clear != 0) {
        band_rows(erase_vt_line);
        requests.trig_band_clear = 0;
    }

    // Many items raise this flag, but the markers are redrawn once, after all of them.
    if (requests.markers_dirty != 0) refresh_markers();
    if (requests.xbar_dirty != 0) refresh_xbar();
}

// The number text is the only variable defined here; the flags and the blink state this code works
// from are not touched.
void panel_reset() {
    file_no_text[0] = '0';
    file_no_text[1] = '0';
    file_no_text[2] = '0';
    file_no_text[3] = '\0';
}
