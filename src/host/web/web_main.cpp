// The page's door into the simulator: plain C functions the page script calls. Times come in
// as the page's milliseconds (performance.now) and go on as whole milliseconds.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/common/options/command_line.h"
#include "host/common/seam/host_probe.h"
#include "host/common/options/probe_option.h"
#include "host/common/options/signal_option.h"
#include "host/common/files/state_file.h"
#include "host/common/files/state_json.h"
#include "host/common/text/error_text.h"
#include "host/common/workbench/frame_watch.h"
#include "host/common/workbench/quiet_rule.h"
#include "host/common/workbench/window_help.h"
#include "host/common/workbench/window_layout.h"
#include "host/common/options/key_map.h"
#include "host/common/workbench/session_record.h"
#include "host/common/seam/host_calendar.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/user_message.h"
#include "host/web/web_clock.h"
#include "host/web/web_pace.h"
#include "host/web/web_screen.h"
#include "host/web/web_session.h"

namespace {

// The share of a display frame that fast-forward may fill with passes, leaving the rest for
// painting and input.
constexpr double FAST_FORWARD_BUDGET_MS = 10.0;

std::string last_error;

// How long the page may wait while paused before it looks again, when no input comes.
constexpr double PAUSED_IDLE_MS = 60'000;

double real_ms() {
    return emscripten_get_now();
}

std::int64_t whole_ms(double ms) {
    return static_cast<std::int64_t>(ms);
}

bool power_on_options(const char* signal, int battery, PowerOnOptions& options) {
    if (signal != nullptr && signal[0] != '\0') {
        if (auto err = parse_signal_option(signal, options.signal)) {
            last_error = *err;
            return false;
        }
    }
    if (battery < 0 || battery > BATTERY_STATE_MAX) {
        last_error = "battery " + std::to_string(battery) + " is out of range 0..4";
        return false;
    }
    options.battery = static_cast<std::uint16_t>(battery);
    return true;
}

// The probe of a --probe text, null for an empty one; false and last_error when it is bad.
bool probe_option(const char* text, std::shared_ptr<const ProbeSignal>& probe) {
    probe.reset();
    if (text == nullptr || text[0] == '\0') return true;
    auto signal = std::make_shared<ProbeSignal>();
    if (auto err = parse_probe_option(text, *signal)) {
        last_error = *err;
        return false;
    }
    probe = std::move(signal);
    return true;
}

// Keys the page was given and the device's queue (two deep) has not taken yet: one goes to
// the device whenever its queue is empty, so a burst of keys faster than the passes is fed
// at their pace and none is dropped. Capped, so that a page whose passes have stopped does
// not gather keys without end.
constexpr std::size_t WAITING_KEYS_MAX = 64;
std::deque<KeyCode> waiting_keys;

// The live session since power-on as a key script: the passes the headless runner would run
// after start-up to reach the same LCD, each key at the pass that took it and idle pass counts
// between. Keys the device's queue accepted wait in accepted until a pass takes them; a pass
// takes the oldest pending key, so the first passes of a call that took keys took them in
// the queue's order.
struct LiveScript {
    std::string text;
    std::uint64_t idle = 0;  // idle passes since the last key, not yet in text
    std::deque<KeyCode> accepted;
    std::uint64_t serial = 0;  // grows with every key written
};

LiveScript live_script;

void script_token(const std::string& word) {
    if (!live_script.text.empty()) live_script.text += ' ';
    live_script.text += word;
}

void script_key_taken(KeyCode key) {
    if (live_script.idle != 0) script_token(std::to_string(live_script.idle));
    live_script.idle = 0;
    for (const DeviceButton& b : DEVICE_BUTTONS) {
        if (b.key == key) script_token(std::string(b.name));
    }
    ++live_script.serial;
}

// After passes ran of which taken took keys.
void script_passes(std::uint64_t passes, std::uint64_t taken) {
    for (std::uint64_t i = 0; i < taken && !live_script.accepted.empty(); ++i) {
        script_key_taken(live_script.accepted.front());
        live_script.accepted.pop_front();
    }
    live_script.idle += passes - taken;
}

// The session from power-on as the window records it, the file F9 saves: every key at the
// pass that took it, the calendar values the firmware read and, with a probe, every
// capture's start on the page's real time, which the headless runner then replays exactly.
SessionRecorder web_recorder;
bool web_recording_on = false;
std::string record_file;

void script_reset() {
    live_script = LiveScript{{}, 0, {}, live_script.serial + 1};
    waiting_keys.clear();
}

// The state file the live session started from (empty: it started at power-on), as the
// page's address carries it; the key script runs on from there. And the last state saved.
std::string started_from;
std::string saved_bytes;

// The live device as a state file. The page's calendar is the system's: the file says it
// stands at now with no virtual time gone by, so that a run resumed from it reads the
// calendar near the moment it was saved. A recording on the probe goes in with its values:
// its file lives only in this page.
std::string live_state_file() {
    SavedState state = saved_state_now(web_pace.passes);
    state.clock = VirtualClockState{};
    state.clock.t0_seconds = static_cast<std::int64_t>(std::time(nullptr));
    return state_file_bytes(state, true);
}

// Every key bound for the device goes through here, so the script knows what the queue holds.
void push_key(KeyCode key) {
    if (!core_offer_key(key)) return;
    live_script.accepted.push_back(key);
    web_recorder.key_accepted(key);
}

// The next waiting key, when the device's queue is empty.
void feed_waiting_key() {
    if (waiting_keys.empty() || core_key_pending()) return;
    push_key(waiting_keys.front());
    waiting_keys.pop_front();
}

// The GIF the page records: each pass's LCD as indices into the colours seen since the
// start, waiting for the page's encoder to take them. More than a GIF's 256 colours end it.
constexpr std::size_t GIF_COLOURS_MAX = 256;

struct WebGif {
    bool on = false;
    bool too_many_colours = false;
    std::vector<std::uint32_t> colours;  // 0xRRGGBB
    std::vector<std::uint8_t> waiting;   // whole frames, top line first
};

WebGif web_gif;

void gif_take_pass() {
    if (!web_gif.on || web_gif.too_many_colours) return;
    ScopedLock guard(screen_lock);
    const std::size_t at = web_gif.waiting.size();
    web_gif.waiting.resize(at + static_cast<std::size_t>(LCD_WIDTH) * LCD_HEIGHT);
    std::uint8_t* out = &web_gif.waiting[at];
    std::uint32_t last = 0xFFFFFFFF;
    std::uint8_t last_index = 0;
    for (int y = 0; y < LCD_HEIGHT; ++y) {
        // The bitmap keeps LCD row 0 (the bottom one) first, blue first.
        const std::uint8_t* in = &host_bitmap[(LCD_HEIGHT - 1 - y) * HOST_ROW_BYTES];
        for (int x = 0; x < LCD_WIDTH; ++x, in += 3) {
            const std::uint32_t rgb = std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
            if (rgb != last) {
                std::size_t i = 0;
                while (i < web_gif.colours.size() && web_gif.colours[i] != rgb) ++i;
                if (i == web_gif.colours.size()) {
                    if (i == GIF_COLOURS_MAX) {
                        web_gif.too_many_colours = true;
                        web_gif.waiting.resize(at);
                        return;
                    }
                    web_gif.colours.push_back(rgb);
                }
                last = rgb;
                last_index = static_cast<std::uint8_t>(i);
            }
            *out++ = last_index;
        }
    }
}

// After every pass, however it ran.
void after_pass(bool took_key) {
    web_recorder.pass_done(took_key);
    gif_take_pass();
}

// The page sleeps through quiet passes (quiet_rule.h) and runs them late, with the one that
// draws.
QuietRule web_quiet;
FrameWatch web_frame;  // the frame after the last paced pass

void quiet_reset() {
    quiet_rule_reset(web_quiet);
}

// After a paced pass.
void paced_pass(bool took_key) {
    after_pass(took_key);
    if (web_pace.fast_forward || web_pace.pass_ms == 0) {
        quiet_reset();
        return;
    }
    quiet_rule_pass(web_quiet, took_key, frame_watch_changed(web_frame), core_passes_to_redraw());
}

void tap_calendar(std::int64_t seconds) {
    web_recorder.calendar_read(seconds);
}

void tap_probe(std::int64_t t0_ns) {
    web_recorder.probe_captured(t0_ns);
}

// Pause and single pass, as the window's pause gate, but without a thread to hold: while
// paused no pass runs but those asked for one at a time; keys pushed meanwhile wait in the
// device's queue. The device knows nothing of it (its own HOLD is another thing).
struct WebPause {
    bool paused = false;
    std::uint32_t steps = 0;  // single passes asked for and not yet run
};

WebPause web_pause;

// The passes asked for while paused, each as the window's gate lets one through: the keys
// its queue holds go in with it, a sleep is over at once, and the live script counts it.
void run_steps() {
    while (web_pause.steps != 0) {
        --web_pause.steps;
        feed_waiting_key();
        const std::uint64_t taken = core_keys_taken();
        core_run_pass();
        after_pass(core_keys_taken() != taken);
        ++web_pace.passes;
        script_passes(1, core_keys_taken() - taken);
        web_clock_take_slept_ms();
    }
}

// The page's word for a host action of the key map.
const char* action_word(HostAction action) {
    switch (action) {
        case HOST_FAST_FORWARD:
            return "fast-forward";
        case HOST_HELP:
            return "help";
        case HOST_PAUSE:
            return "pause";
        case HOST_STEP:
            return "step";
        case HOST_RECORD:
            return "record";
        case HOST_GIF:
            return "gif";
        case HOST_SNAPSHOT:
            return "snapshot";
        default:
            return "";
    }
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* web_error() {
    return last_error.c_str();
}

// Power-on and start-up with a --signal text (empty: the built-in triangle), a --probe text
// (empty: none) and a battery state; 0 and web_error when any is bad, and then the running
// device is left alone.
EMSCRIPTEN_KEEPALIVE int web_power_on(const char* signal, const char* probe, int battery,
                                      double now) {
    PowerOnOptions options;
    std::shared_ptr<const ProbeSignal> probe_signal;
    if (!power_on_options(signal, battery, options) || !probe_option(probe, probe_signal)) {
        return 0;
    }
    // The live page's passes run on the frame callback at real time, so the probe's steady
    // real time since the attach is the page's own time too.
    host_probe_attach(std::move(probe_signal));
    HostOptions recorded;
    recorded.power_on = options;
    recorded.signal_text = signal;
    recorded.probe_text = probe;
    web_recorder.begin(recorded, host_time_seconds());
    web_pace.after_pass = paced_pass;
    quiet_reset();
    host_clock_tap_calendar(tap_calendar);
    host_probe_tap(tap_probe);
    web_pace_power_on(options, whole_ms(now));
    script_reset();
    started_from.clear();
    web_screen_invalidate();
    return 1;
}

// Runs a key script at once on the device just powered on, as the headless runner runs it
// after start-up (the start-up's wait is skipped), so that a page opened from a link shows
// what its sender's page showed after the same passes; the live session goes on from there.
// 0 and web_error for a script that is not keys and pass counts; nothing runs then.
EMSCRIPTEN_KEEPALIVE int web_replay(const char* script) {
    std::vector<ScriptStep> steps;
    if (!parse_key_script(script, steps, last_error)) return 0;
    std::uint64_t total = 0;
    for (const ScriptStep& step : steps) {
        if (step.key == KEY_NONE && (step.clock >= 0 || step.new_signal != 0 ||
                                     step.new_probe != 0 || step.probe_start >= 0)) {
            last_error = "the address's keys hold keys and pass counts only";
            return 0;
        }
        total += step.key != KEY_NONE ? 1 : step.passes;
    }
    if (total > MAX_PASSES) {
        last_error = "keys: " + std::to_string(total) + " passes is above " +
                     std::to_string(MAX_PASSES);
        return 0;
    }
    for (const ScriptStep& step : steps) {
        if (step.key != KEY_NONE) {
            push_key(step.key);
            core_run_pass();
            after_pass(true);
            script_passes(1, 1);
        } else {
            for (std::uint32_t i = 0; i < step.passes; ++i) {
                core_run_pass();
                after_pass(false);
            }
            script_passes(step.passes, 0);
        }
        web_pace.passes += step.key != KEY_NONE ? 1 : step.passes;
    }
    // What the replay slept is behind it: the live passes start now on a new grid.
    web_clock_take_slept_ms();
    web_pace.held_until = 0;
    web_pace.next_start = 0;
    quiet_reset();
    web_screen_invalidate();
    return 1;
}

// The live session as a key script that web_replay (and the headless runner's --keys) runs
// to the same LCD: up to the pass that took the last key.
EMSCRIPTEN_KEEPALIVE const char* web_script() {
    return live_script.text.c_str();
}

// Grows whenever web_script changes.
EMSCRIPTEN_KEEPALIVE double web_script_serial() {
    return static_cast<double>(live_script.serial);
}

// The minimum pass period, 0 unpaced; 0 and the period kept when ms is out of range.
EMSCRIPTEN_KEEPALIVE int web_set_pass_ms(double ms) {
    if (!(ms >= 0 && ms <= MAX_PASS_MS)) {
        last_error = "pass-ms is out of range 0.." + std::to_string(MAX_PASS_MS);
        return 0;
    }
    web_pace.pass_ms = static_cast<std::int64_t>(ms);
    return 1;
}

// Pauses the passes (on) or lets them go on from now on a new grid.
EMSCRIPTEN_KEEPALIVE void web_set_paused(int on) {
    web_pause.paused = on != 0;
    web_pause.steps = 0;
    if (web_pause.paused) return;
    web_pace.next_start = 0;
    web_pace.held_until = 0;
}

EMSCRIPTEN_KEEPALIVE int web_paused() {
    return web_pause.paused ? 1 : 0;
}

// While paused: one more pass, run at the next web_tick.
EMSCRIPTEN_KEEPALIVE void web_step() {
    if (web_pause.paused) ++web_pause.steps;
}

EMSCRIPTEN_KEEPALIVE void web_set_fast_forward(int on) {
    web_pace.fast_forward = on != 0;
}

}  // extern "C"

namespace {

// The live passes due at ms, counted in the key script.
void run_passes(std::int64_t ms) {
    const std::uint64_t taken = core_keys_taken();
    const std::uint32_t ran = web_pace_run(ms, real_ms, FAST_FORWARD_BUDGET_MS);
    script_passes(ran, core_keys_taken() - taken);
}

}  // namespace

extern "C" {

// Runs what is due at now; 1 when the picture in web_rgba_pointer changed, which
// web_changed_rect bounds.
EMSCRIPTEN_KEEPALIVE int web_tick(double now) {
    const std::int64_t ms = whole_ms(now);
    if (web_pause.paused) {
        run_steps();
        return web_screen_update(false) ? 1 : 0;
    }
    // Passes the page slept through ran before a key given now.
    if (!waiting_keys.empty()) run_passes(ms - 1);
    feed_waiting_key();
    // The held button's repeat goes through push_key, before the passes that take it.
    repeat_poll(web_pace.repeat, ms, push_key);
    run_passes(ms);
    return web_screen_update(web_pace_showing_held(ms)) ? 1 : 0;
}

// Milliseconds from now until web_tick has something to do: a pass, the end of a sleep, a
// waiting key or the held button's repeat; 0 while passes run unpaced (fast-forward or a
// period of 0), when the page calls every display frame.
EMSCRIPTEN_KEEPALIVE double web_idle_ms(double now) {
    const std::int64_t ms = whole_ms(now);
    // Paused, only an input (a step, a key) gives the page something to do.
    if (web_pause.paused) return web_pause.steps != 0 ? 0 : PAUSED_IDLE_MS;
    if (web_pace.fast_forward || web_pace.pass_ms == 0) return 0;
    std::int64_t due = web_pace.next_start;
    // A key's pass may run up to two periods ahead of the grid.
    if (!waiting_keys.empty() || core_key_pending()) due -= 2 * web_pace.pass_ms;
    if (due < web_pace.held_until) due = web_pace.held_until;
    // Quiet, the passes before the next one that draws change nothing: they run late, with it.
    const bool keys = !waiting_keys.empty() || core_key_pending();
    if (quiet_rule_quiet(web_quiet) && !keys && web_pace.next_start != 0) {
        const std::int64_t period = web_pace.last_period > web_pace.pass_ms
                                        ? web_pace.last_period
                                        : web_pace.pass_ms;
        due = quiet_rule_wake(web_pace_next_start(), period, core_passes_to_redraw(), ms);
    }
    const std::int64_t repeat = repeat_wait_ms(web_pace.repeat, ms);
    std::int64_t wait = due - ms;
    if (repeat >= 0 && repeat < wait) wait = repeat;
    return wait > 0 ? static_cast<double>(wait) : 0;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* web_rgba_pointer() {
    return web_rgba.data();
}

// The rectangle of web_rgba the last change touched: field 0 left, 1 top, 2 width, 3 height.
EMSCRIPTEN_KEEPALIVE int web_changed_rect(int field) {
    switch (field) {
        case 0:
            return web_rgba_changed.x;
        case 1:
            return web_rgba_changed.y;
        case 2:
            return web_rgba_changed.width;
        default:
            return web_rgba_changed.height;
    }
}

// A keyboard key: it ends a button's repeat, as in the window, and waits its turn behind
// the keys given before it; the next web_tick gives it to the device.
EMSCRIPTEN_KEEPALIVE void web_key(int key) {
    repeat_stop(web_pace.repeat);
    if (key <= KEY_NONE || key > KEY_RIGHT || waiting_keys.size() >= WAITING_KEYS_MAX) return;
    waiting_keys.push_back(static_cast<KeyCode>(key));
}

EMSCRIPTEN_KEEPALIVE void web_button_down(int key, double now) {
    if (key <= KEY_NONE || key > KEY_RIGHT) return;
    // The passes the page slept through ran before the press.
    if (!web_pause.paused) run_passes(whole_ms(now) - 1);
    repeat_press(web_pace.repeat, static_cast<KeyCode>(key), whole_ms(now), push_key);
}

EMSCRIPTEN_KEEPALIVE void web_button_up() {
    repeat_stop(web_pace.repeat);
}

// 1 while the page sleeps through quiet passes: every change since the quiet began was the
// firmware's foreseen redraw (the blink of the selected item), which changes no readout.
EMSCRIPTEN_KEEPALIVE int web_is_quiet() {
    return quiet_rule_quiet(web_quiet) ? 1 : 0;
}

// 1 while the probe's last capture had a sample on an ADC rail.
EMSCRIPTEN_KEEPALIVE int web_over_range() {
    return host_probe_captures().over_range ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double web_passes() {
    return static_cast<double>(web_pace.passes);
}

EMSCRIPTEN_KEEPALIVE double web_keys_taken() {
    return static_cast<double>(core_keys_taken());
}

// A headless session, with a probe only when probe is not empty; 1 when it ran, and the LCD
// is then at web_lcd_pointer. The live device's probe is gone until its next power-on.
EMSCRIPTEN_KEEPALIVE int web_session(const char* script, int passes, double clock,
                                     const char* signal, const char* probe, int battery) {
    PowerOnOptions options;
    std::shared_ptr<const ProbeSignal> probe_signal;
    if (!power_on_options(signal, battery, options) || !probe_option(probe, probe_signal)) {
        return 0;
    }
    if (passes < 0 || clock < 0 || clock > static_cast<double>(MAX_CLOCK_SECONDS)) {
        last_error = "passes or clock out of range";
        return 0;
    }
    if (!web_session_run(script, static_cast<std::uint32_t>(passes),
                         static_cast<std::int64_t>(clock), options, std::move(probe_signal),
                         last_error)) {
        return 0;
    }
    web_screen_invalidate();
    return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint16_t* web_lcd_pointer() {
    return core_frame().data();
}

// The window's geometry at scale 1: field 0 the LCD's width, 1 its height, 2 the panel's left
// edge, 3 the window's width.
EMSCRIPTEN_KEEPALIVE int web_layout(int field) {
    switch (field) {
        case 0:
            return LCD_WIDTH;
        case 1:
            return LCD_HEIGHT;
        case 2:
            return PANEL_X;
        default:
            return WINDOW_WIDTH;
    }
}

// The panel's buttons as the window lays them out: field 0 key, 1 left, 2 top (window pixels
// at scale 1), 3 size.
EMSCRIPTEN_KEEPALIVE int web_button_count() {
    return static_cast<int>(panel_buttons.size());
}

EMSCRIPTEN_KEEPALIVE int web_button_field(int i, int field) {
    const PanelButton& b = panel_buttons[static_cast<std::size_t>(i) % panel_buttons.size()];
    switch (field) {
        case 0:
            return b.key;
        case 1:
            return b.x;
        case 2:
            return b.y;
        default:
            return BUTTON_SIZE;
    }
}

EMSCRIPTEN_KEEPALIVE const char* web_button_caption(int i) {
    return panel_buttons[static_cast<std::size_t>(i) % panel_buttons.size()].caption;
}

// The page's keyboard from the common key map, as JSON: "keys", every key the page binds by
// its KeyboardEvent.key ("dom"), with the device button it pushes ("key", 0 for none) or the
// host's action ("action"); "help", the page's key list, a line a button and then its own keys.
EMSCRIPTEN_KEEPALIVE const char* web_key_map() {
    static std::string text;
    text = "{\"keys\": [";
    const char* comma = "";
    for (const MappedKey& k : KEY_MAP) {
        if (k.dom.empty()) continue;
        text.append(comma).append("{\"dom\": ").append(json_quote(k.dom));
        text.append(", \"key\": ").append(std::to_string(k.key));
        text.append(", \"action\": ").append(json_quote(action_word(k.action))).append("}");
        comma = ", ";
    }
    text.append("], \"help\": [");
    comma = "";
    for (const KeyHelp& h : window_key_help(FRONT_WEB)) {
        text.append(comma).append("{\"keys\": ").append(json_quote(h.key));
        text.append(", \"button\": ").append(json_quote(h.button));
        text.append(", \"does\": ").append(json_quote(h.does)).append("}");
        comma = ", ";
    }
    text.append("]}");
    return text.c_str();
}

// The page's options from the table, as --help would list them with their address names.
EMSCRIPTEN_KEEPALIVE const char* web_usage() {
    static std::string text;
    text = host_usage(FRONT_WEB);
    return text.c_str();
}

// 1 when the address may give name=value (name without its dashes): the page carries the
// option out and the value is good; 0 and web_error (the command line's wording) otherwise.
EMSCRIPTEN_KEEPALIVE int web_address_option(const char* name, const char* value) {
    HostOptions scratch;
    const std::string option = "--" + std::string(name);
    return apply_host_option(option, value, FRONT_WEB, scratch, last_error) ? 1 : 0;
}

// The live device as a state file at web_state_bytes, of web_state_size bytes.
EMSCRIPTEN_KEEPALIVE void web_save_state() {
    saved_bytes = live_state_file();
}

EMSCRIPTEN_KEEPALIVE const char* web_state_bytes() {
    return saved_bytes.data();
}

EMSCRIPTEN_KEEPALIVE int web_state_size() {
    return static_cast<int>(saved_bytes.size());
}

// Carries the live device on from a state file (or a picture whose state chunk holds one) of
// size bytes at bytes, named name in messages; the session's key script starts again there.
// 0 and web_error (one line) when the bytes are no whole state; the device runs on unchanged.
EMSCRIPTEN_KEEPALIVE int web_load_state(const std::uint8_t* bytes, int size, const char* name,
                                        double now) {
    SavedState state;
    const std::string_view file(reinterpret_cast<const char*>(bytes),
                                static_cast<std::size_t>(size));
    if (auto err = state_file_parse(file, name, state)) {
        last_error = *err;
        return 0;
    }
    // The firmware checks its bytes before it changes anything.
    if (!core_load_state(state.firmware)) {
        last_error = "state file " + quoted_path(name) + " is damaged (its firmware state)";
        return 0;
    }
    // The page's passes run at real time: the probe's time starts again at the attach, and
    // the calendar stays the system's.
    host_probe_attach(state.probe);
    // A session from a state has no key file from power-on: the page refuses to record it.
    web_recorder.begin(HostOptions{}, 0);
    web_recording_on = false;
    repeat_stop(web_pace.repeat);
    web_clock_take_slept_ms();
    web_pace.passes = state.passes;
    web_pace.held_until = whole_ms(now);
    web_pace.next_start = 0;
    script_reset();
    // What the address carries: the state itself, never a picture around it.
    started_from = state_file_bytes(state, true);
    web_screen_invalidate();
    return 1;
}

// The state the live session started from (see web_load_state), empty after a power-on.
EMSCRIPTEN_KEEPALIVE const char* web_started_bytes() {
    return started_from.data();
}

EMSCRIPTEN_KEEPALIVE int web_started_size() {
    return static_cast<int>(started_from.size());
}

// Starts recording: the session goes on being recorded from power-on, and the file
// web_record_stop gives says where the recording started.
EMSCRIPTEN_KEEPALIVE void web_record_start() {
    web_recorder.comment("F9: recording started after pass " +
                         std::to_string(web_recorder.passes()));
    web_recording_on = true;
}

EMSCRIPTEN_KEEPALIVE int web_recording() {
    return web_recording_on ? 1 : 0;
}

// Ends the recording: the key file that --headless --keys @FILE replays to the LCD shown now.
EMSCRIPTEN_KEEPALIVE const char* web_record_stop() {
    record_file = web_recorder.text();
    web_recording_on = false;
    return record_file.c_str();
}

// Starts a GIF: from now every pass's LCD waits at web_gif_pointer for the page.
EMSCRIPTEN_KEEPALIVE void web_gif_start() {
    web_gif = WebGif{};
    web_gif.on = true;
}

EMSCRIPTEN_KEEPALIVE void web_gif_stop() {
    web_gif.on = false;
}

// The frames waiting (each LCD_WIDTH x LCD_HEIGHT indices), which web_gif_taken lets go.
EMSCRIPTEN_KEEPALIVE int web_gif_frames() {
    return static_cast<int>(web_gif.waiting.size() / (static_cast<std::size_t>(LCD_WIDTH) * LCD_HEIGHT));
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_gif_pointer() {
    return web_gif.waiting.data();
}

EMSCRIPTEN_KEEPALIVE void web_gif_taken() {
    web_gif.waiting.clear();
}

// The colours the indices name so far, and 1 once a frame had more than a GIF holds.
EMSCRIPTEN_KEEPALIVE int web_gif_colour_count() {
    return static_cast<int>(web_gif.colours.size());
}

EMSCRIPTEN_KEEPALIVE int web_gif_colour(int i) {
    return static_cast<int>(web_gif.colours[static_cast<std::size_t>(i) % web_gif.colours.size()]);
}

EMSCRIPTEN_KEEPALIVE int web_gif_too_many_colours() {
    return web_gif.too_many_colours ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_version() {
    return PROGRAM_VERSION;
}

// The state document for a screenshot's text chunk, and the chunk's key.
EMSCRIPTEN_KEEPALIVE const char* web_state_json() {
    static std::string text;
    text = state_json();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* web_state_key() {
    return STATE_PNG_KEY;
}

// A message for the user from the page, kept as the latest as the module's own are.
EMSCRIPTEN_KEEPALIVE void web_post_message(const char* text, double now) {
    user_message(text, whole_ms(now));
}

// The latest message while it is shown (empty when none), and a count that grows with each.
EMSCRIPTEN_KEEPALIVE const char* web_message(double now) {
    static std::string text;
    text = user_message_shown(whole_ms(now));
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE double web_message_serial() {
    return static_cast<double>(user_message_serial());
}

EMSCRIPTEN_KEEPALIVE const char* web_signal_help() {
    static std::string text;
    text = std::string(signal_option_help());
    return text.c_str();
}

}  // extern "C"
