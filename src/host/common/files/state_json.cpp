/*
 * Turns the firmware's global structures and the host's probe into one JSON document, appended
 * piece by piece to a single string. state_json walks the sections in a fixed order and writes
 * them through JsonOut, which works out commas and line breaks from its nesting depth and two
 * flags, so a key must be followed by one value and each open by its close. Readout texts are
 * written as drawn and also converted to SI values through a unit table. Names and strings pass
 * through json_quote, which keeps the result ASCII.
 */
#include "host/common/files/state_json.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "acquisition/samples.h"
#include "acquisition/signal.h"
#include "acquisition/trace.h"
#include "app/readouts.h"
#include "app/settings.h"
#include "host/common/seam/host_probe.h"
#include "host/common/text/si_number.h"

namespace {

// Indexed by signal_source.kind, so the order of the names is the numbering of the kinds: kind 1
// is written as "sine". A kind past the end is written as "?" by state_json.
constexpr std::array<const char*, 7> SIGNAL_KIND_NAMES = {"triangle", "sine",  "square", "sawtooth",
                                                          "dc",       "noise", "table"};

// Appends members and elements with their separators; one top-level member per line so that
// the document reads well and greps well.
class JsonOut {
   public:
    explicit JsonOut(std::string& out) : out_(out) {}

    void open_object() { open('{'); }
    void open_array() { open('['); }
    void close_object() { close('}'); }
    void close_array() { close(']'); }

    // Leaves after_key_ set, so that the separator() call of the value that follows adds nothing
    // after the colon. A key without a value would swallow the comma of the next member.
    void key(std::string_view name) {
        separator();
        out_ += json_quote(name);
        out_ += ": ";
        after_key_ = true;
    }
    void number(std::int64_t v) {
        separator();
        out_ += std::to_string(v);
    }
    // The shortest text that reads back as v; JSON has no infinity or NaN, so they are null.
    void real(double v) {
        separator();
        out_ += std::isfinite(v) ? shortest_decimal(v) : "null";
    }
    void boolean(bool v) {
        separator();
        out_ += v ? "true" : "false";
    }
    void null() {
        separator();
        out_ += "null";
    }
    void string(std::string_view v) {
        separator();
        out_ += json_quote(v);
    }
    void field(std::string_view name, std::int64_t v) {
        key(name);
        number(v);
    }
    void field(std::string_view name, std::string_view v) {
        key(name);
        string(v);
    }
    // T has to be spelled out by the caller, since it cannot be deduced through a conversion to a
    // span. The elements widen to 64 bits in number(), so a byte 7 is written as 7 and not as a
    // character; no elements give [].
    template <typename T>
    void array(std::string_view name, std::span<const T> values) {
        key(name);
        open_array();
        for (const T v : values) number(v);
        close_array();
    }

   private:
    // Runs before each key, value and opening bracket. After a key it writes nothing, before the
    // first entry of a container it writes nothing, and otherwise it writes a comma.
    void separator() {
        if (after_key_) {
            after_key_ = false;
        } else if (!first_) {
            // Depth 1 is inside the root object: its members each start a line, one blank in,
            // which lines them up with the first member after the brace.
            out_ += depth_ == 1 ? ",\n " : ", ";
        }
        first_ = false;
    }
    // The separator belongs to the enclosing container, so it is written before depth_ goes up.
    void open(char c) {
        separator();
        out_ += c;
        ++depth_;
        first_ = true;
    }
    // The container just closed is itself an entry of its parent, so first_ turns false here. That
    // is why one flag serves all levels and no stack is kept.
    void close(char c) {
        --depth_;
        if (depth_ == 0) out_ += '\n';
        out_ += c;
        first_ = false;
    }

    // The caller's string, not a copy: it must outlive the writer.
    std::string& out_;
    int depth_ = 0;
    bool first_ = true;
    bool after_key_ = false;
};

// The drawn units, each with its SI unit and the power of ten it stands for.
struct SiUnit {
    // Compared with the whole drawn text, so the trailing blank counts: "V " is found, "V" is not.
    std::string_view drawn;
    std::string_view si;
    int exponent;
};

constexpr std::array<SiUnit, 13> SI_UNITS = {{
    {"uV", "V", -6},
    {"mV", "V", -3},
    {"V ", "V", 0},
    {"kV", "V", 3},
    {"nS", "s", -9},
    {"uS", "s", -6},
    {"mS", "s", -3},
    {"S ", "s", 0},
    {"Hz", "Hz", 0},
    {"KC", "Hz", 3},
    {"MC", "Hz", 6},
    {"G ", "Hz", 9},
    {"% ", "%", 0},
}};

// A drawn number and unit (" 1.00", "KC") as a value in its SI unit (1000 Hz), read from the
// decimal text so that it is exactly what the screen says; none for an empty field.
std::optional<std::pair<double, std::string_view>> si_value(const char* number, const char* unit) {
    std::string_view text = number;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (const SiUnit& u : SI_UNITS) {
        // A blank number matches no row and so ends as no value, the same as an unknown unit.
        if (u.drawn != unit || text.empty()) continue;
        // The power of ten is joined to the text and the whole is parsed once: "20.0" with "mV"
        // becomes "20.0e-3", read as 0.02. Parsing first and multiplying by 0.001 could round a
        // second time.
        const auto v = parse_si_number(std::string(text) + "e" + std::to_string(u.exponent));
        if (!v) return std::nullopt;
        return std::pair{*v, u.si};
    }
    return std::nullopt;
}

// "si" and "si_unit" after the drawn texts: null when nothing is drawn.
void si_members(JsonOut& j, const char* number, const char* unit) {
    // Both members are written in either case, so a reader finds the same keys whether or not a
    // number is drawn.
    const auto si = si_value(number, unit);
    j.key("si");
    if (si) {
        j.real(si->first);
    } else {
        j.null();
    }
    j.key("si_unit");
    if (si) {
        j.string(si->second);
    } else {
        j.null();
    }
}

void readout(JsonOut& j, std::string_view name, const char* number, const char* unit) {
    j.key(name);
    j.open_object();
    j.field("number", number);
    j.field("unit", unit);
    si_members(j, number, unit);
    j.close_object();
}

void probe_member(JsonOut& j) {
    const ProbeSignal* p = host_probe_signal();
    j.key("probe");
    if (p == nullptr) {
        j.null();
        return;
    }
    j.open_object();
    j.field("kind", probe_kind_name(*p));
    const auto real = [&j](std::string_view name, double v) {
        j.key(name);
        j.real(v);
    };
    // A recording is described by its path, channel, length and timing; its values are left out of
    // the document.
    if (p->kind == PROBE_RECORDING) {
        const Recording& r = p->recording;
        j.field("file", r.path);
        j.field("channel", r.channel);
        j.field("samples", static_cast<std::int64_t>(r.volts.size()));
        real("interval", r.interval);
        real("start", r.start);
    } else if (p->kind != PROBE_DC && p->kind != PROBE_NOISE) {
        // The Fo output plays at the frequency the Fo item names now.
        real("freq", p->kind == PROBE_FOUT ? fout_hz(settings.fout_index) : p->freq);
        real("vpp", p->vpp);
        real("phase", p->phase);
        // duty appears for these three kinds alone, so a reader has to expect it to be absent.
        if (p->kind == PROBE_SQUARE || p->kind == PROBE_PULSE || p->kind == PROBE_FOUT) {
            real("duty", p->duty);
        }
    }
    // From here on the members are common to all kinds, recordings included.
    real("offset", p->offset);
    real("noise", p->noise);
    j.field("seed", p->seed);
    const ProbeCaptures c = host_probe_captures();
    j.field("captures", static_cast<std::int64_t>(c.count));
    j.field("last_capture_ns", c.last_t0_ns);
    j.key("over_range");
    j.boolean(c.over_range);
    j.close_object();
}

}  // namespace

std::string json_quote(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string q = "\"";
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xE9 is negative: it would fail the range tests
        // meant for it, and the shift below would index outside HEX.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += ch;
        } else if (c == '\n') {
            q += "\\n";
        } else if (c == '\t') {
            q += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            q += "\\u00";
            q += HEX[c >> 4];
            q += HEX[c & 15];
        } else {
            q += ch;
        }
    }
    q += '"';
    return q;
}

std::string state_json() {
    std::string out;
    out.reserve(4096);
    JsonOut j(out);
    j.open_object();
    j.field("schema", STATE_SCHEMA);

    // The values go out as the firmware holds them, without units or scaling; converted figures
    // are found under "readouts".
    const Settings& s = settings;
    j.key("settings");
    j.open_object();
    j.field("trig_mode", s.trig_mode);
    j.field("vdiv", s.vdiv);
    j.field("tdiv", s.tdiv);
    j.field("meas_kind", s.meas_kind);
    j.field("battery", s.battery);
    j.field("trig_sens", s.trig_sens);
    j.field("trig_slope", s.trig_slope);
    j.field("input_scale", s.input_scale);
    j.field("save_no", s.save_no);
    j.field("load_no", s.load_no);
    j.field("fout_index", s.fout_index);
    j.field("x_pos", s.x_pos);
    j.field("hold", s.hold);
    j.field("y_pos", s.y_pos);
    j.field("v1", s.v1);
    j.field("v2", s.v2);
    j.field("vt", s.vt);
    j.field("t1", s.t1);
    j.field("t2", s.t2);
    j.field("menu_item", s.menu_item);
    j.close_object();

    const Requests& r = requests;
    j.key("requests");
    j.open_object();
    j.array<std::uint8_t>("item_dirty", r.item_dirty);
    j.array<std::uint8_t>("popup_clear", r.popup_clear);
    j.field("markers_dirty", r.markers_dirty);
    j.field("xbar_dirty", r.xbar_dirty);
    j.field("trig_band_clear", r.trig_band_clear);
    j.field("ypos_line_hidden", r.ypos_line_hidden);
    j.field("vt_line_hidden", r.vt_line_hidden);
    j.field("v1_line_hidden", r.v1_line_hidden);
    j.field("v2_line_hidden", r.v2_line_hidden);
    j.field("t1_line_hidden", r.t1_line_hidden);
    j.field("t2_line_hidden", r.t2_line_hidden);
    j.close_object();

    j.key("blink");
    j.open_object();
    j.field("blink_phase", blink.blink_phase);
    j.field("blink_on", blink.blink_on);
    j.field("last_key", blink.last_key);
    j.close_object();

    j.key("acquisition");
    j.open_object();
    j.field("acq_state", acq.acq_state);
    j.field("trig_pos", acq.trig_pos);
    j.field("scan_count", acq.scan_count);
    j.field("page", acq.page);
    j.field("sweep_done", acq.sweep_done);
    j.close_object();

    const ShownTexts& t = shown_texts;
    j.key("readouts");
    j.open_object();
    readout(j, "vt", t.vt_number, t.vt_unit);
    readout(j, "v1_v2", t.v_number, t.v_unit);
    readout(j, "delta_t", t.dt_number, t.dt_unit);
    j.key("measurement");
    j.open_object();
    // Written out here instead of through readout() because this object has a name in front of its
    // number.
    j.field("name", t.meas_name);
    j.field("number", t.meas_number);
    j.field("unit", t.meas_unit);
    si_members(j, t.meas_number, t.meas_unit);
    j.close_object();
    j.field("vdiv", t.vdiv);
    j.field("tdiv", t.tdiv);
    j.close_object();

    const SignalSource& src = signal_source;
    j.key("signal");
    j.open_object();
    j.field("kind", src.kind < SIGNAL_KIND_NAMES.size() ? SIGNAL_KIND_NAMES[src.kind] : "?");
    j.field("period", src.period);
    j.field("min", src.min);
    j.field("max", src.max);
    j.field("phase", src.phase);
    j.field("duty", src.duty);
    j.field("seed", src.seed);
    j.field("level", src.level);
    j.field("count", src.count);
    j.close_object();

    probe_member(j);

    j.array<std::uint8_t>("trace_shown", trace_shown);
    j.close_object();
    out += '\n';
    return out;
}
