#include "host/common/files/recording_csv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/common/text/error_text.h"
#include "host/common/files/input_file.h"
#include "host/common/text/si_number.h"

namespace {

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A field without its blanks and the double quotes some exporters put around every field.
std::string_view field_text(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
    return s;
}

// The separator of columns parted by runs of blanks, as numerical tools and simulators write
// them (" 0.000e+00  1.250e-01"): leading blanks part nothing.
constexpr char BLANKS = ' ';

std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> fields;
    if (sep == BLANKS) {
        line = trim(line);
        do {
            const std::size_t at = line.find(BLANKS);
            fields.push_back(field_text(line.substr(0, at)));
            line = trim(line.substr(at == std::string_view::npos ? line.size() : at));
        } while (!line.empty());
        return fields;
    }
    while (true) {
        const std::size_t at = line.find(sep);
        fields.push_back(field_text(line.substr(0, at)));
        if (at == std::string_view::npos) break;
        line.remove_prefix(at + 1);
    }
    while (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    return fields;
}

// Field index of line, or none past its last field; the data rows are read this way, without
// a list of fields for each.
std::optional<std::string_view> field_at(std::string_view line, char sep, std::size_t index) {
    if (sep == BLANKS) line = trim(line);
    for (std::size_t k = 0; k < index; ++k) {
        const std::size_t at = line.find(sep);
        if (at == std::string_view::npos) return std::nullopt;
        line.remove_prefix(at + 1);
        if (sep == BLANKS) line = trim(line);
    }
    return field_text(line.substr(0, line.find(sep)));
}

// The separator of a line: semicolons first, as they go with decimal commas; blanks only
// where no other separator is, between two words of the line.
char separator_of(std::string_view line) {
    for (const char sep : {';', ',', '\t'}) {
        if (line.find(sep) != std::string_view::npos) return sep;
    }
    return trim(line).find(BLANKS) != std::string_view::npos ? BLANKS : ',';
}

// A number cell; with semicolons between fields a decimal comma is a decimal point. Most are
// read exactly without the general reader's stream.
std::optional<double> cell_number(std::string_view cell, char sep) {
    if (const auto v = exact_decimal(
            cell, sep == ';' && cell.find(',') != std::string_view::npos ? ',' : '.')) {
        return v;
    }
    if (sep != ';' || cell.find(',') == std::string_view::npos) return parse_si_number(cell);
    std::string dotted(cell);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return parse_si_number(dotted);
}

bool all_numbers(const std::vector<std::string_view>& fields, char sep) {
    return std::all_of(fields.begin(), fields.end(),
                       [sep](std::string_view f) { return cell_number(f, sep).has_value(); });
}

// A line of column names: no number among them, and at least one name.
bool all_names(const std::vector<std::string_view>& fields, char sep) {
    return std::none_of(fields.begin(), fields.end(),
                        [sep](std::string_view f) { return cell_number(f, sep).has_value(); }) &&
           std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return !f.empty(); });
}

// A line that only says what follows: the data's types ("double, float") or a "Data," marker
// before them, as some exporters write between their settings and the values.
bool is_data_marker(const std::vector<std::string_view>& fields) {
    constexpr std::array<std::string_view, 12> TYPES = {"double", "float", "single", "int",
                                                        "short", "long", "byte", "int8",
                                                        "int16", "int32", "int64", "data"};
    return std::all_of(fields.begin(), fields.end(), [&](std::string_view f) {
        return std::find(TYPES.begin(), TYPES.end(), lower(f)) != TYPES.end();
    });
}

bool is_comment(std::string_view line) {
    return line.starts_with('#') || line.starts_with("//") || line.starts_with(';');
}

// A unit as written in a column name or a units row, case kept: "mV" is not "MV".
struct Unit {
    std::string_view text;
    double scale;  // to seconds or volts
    bool time;
};

constexpr std::array<Unit, 34> UNITS = {{
    {"s", 1, true},         {"S", 1, true},        {"sec", 1, true},      {"secs", 1, true},
    {"Sec", 1, true},       {"second", 1, true},   {"seconds", 1, true},  {"Second", 1, true},
    {"Seconds", 1, true},   {"ms", 1e-3, true},    {"mS", 1e-3, true},    {"msec", 1e-3, true},
    {"mSec", 1e-3, true},   {"us", 1e-6, true},    {"uS", 1e-6, true},    {"usec", 1e-6, true},
    {"uSec", 1e-6, true},   {"ns", 1e-9, true},    {"nS", 1e-9, true},    {"nsec", 1e-9, true},
    {"nSec", 1e-9, true},   {"ps", 1e-12, true},   {"V", 1, false},       {"v", 1, false},
    {"Volt", 1, false},     {"Volts", 1, false},   {"volt", 1, false},    {"volts", 1, false},
    {"mV", 1e-3, false},    {"mv", 1e-3, false},   {"uV", 1e-6, false},   {"uv", 1e-6, false},
    {"kV", 1e3, false},     {"kv", 1e3, false},
}};

// The micro sign and the Greek mu, in UTF-8, written as the 'u' the tables know; and the
// micro sign of Latin-1 and the Windows code page (one byte, B5), as programs write it that
// save text in the system's own code page. That byte is taken for one only where no other
// character's bytes can hold it: after an ASCII byte or at the start.
std::string ascii_micro(std::string_view text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool micro = i + 1 < text.size() && ((text[i] == '\xC2' && text[i + 1] == '\xB5') ||
                                                   (text[i] == '\xCE' && text[i + 1] == '\xBC'));
        const bool one_byte_micro =
            text[i] == '\xB5' && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80);
        s += micro || one_byte_micro ? 'u' : text[i];
        i += micro ? 1 : 0;
    }
    return s;
}

const Unit* unit_of(std::string_view text) {
    const std::string t = ascii_micro(trim(text));
    for (const Unit& u : UNITS) {
        if (u.text == t) return &u;
    }
    return nullptr;
}

// A column name, split into its name and the unit in brackets or parentheses after it
// ("CH1 (mV)", "Time[s]") or after " in " ("CH1 in V", "in s").
struct ColumnName {
    std::string_view full;
    std::string_view base;
    const Unit* unit = nullptr;
};

ColumnName column_name(std::string_view full) {
    ColumnName c{full, full};
    if (full.ends_with(')') || full.ends_with(']')) {
        const std::size_t open = full.find_last_of(full.back() == ')' ? '(' : '[');
        if (open != std::string_view::npos) {
            if (const Unit* u = unit_of(full.substr(open + 1, full.size() - open - 2))) {
                c.unit = u;
                c.base = trim(full.substr(0, open));
            }
        }
        return c;
    }
    const std::size_t in = full.starts_with("in ") ? 0 : full.rfind(" in ");
    if (in != std::string_view::npos) {
        const std::size_t unit_at = full.find("in ", in) + 3;
        if (const Unit* u = unit_of(full.substr(unit_at))) {
            c.unit = u;
            c.base = trim(full.substr(0, in));
        }
    }
    return c;
}

// The unit a units row's cell names, alone or in brackets or parentheses ("mV", "(ms)").
const Unit* cell_unit(std::string_view cell) {
    if (const Unit* u = unit_of(cell)) return u;
    const ColumnName c = column_name(cell);
    return c.base.empty() ? c.unit : nullptr;
}

bool is_time_name(std::string_view base) {
    const std::string n = lower(base);
    return n == "t" || n == "x" || n == "s" || n.starts_with("time") || n == "second" ||
           n == "seconds" || n == "zeit";
}

bool is_sample_name(std::string_view base) {
    constexpr std::array<std::string_view, 17> NAMES = {
        "sample", "samples", "sample #", "sample#",  "sample no", "sample no.", "sample number",
        "index",  "idx",     "no",       "no.",      "nr",        "n",          "#",
        "number", "sequence", "point"};
    const std::string n = lower(base);
    return std::find(NAMES.begin(), NAMES.end(), n) != NAMES.end();
}

// The sample rate or interval a comment or a "key,value" line gives.
struct Timing {
    std::optional<double> rate;      // per second
    std::optional<double> interval;  // seconds
};

// A word as a number, with a unit of rate or time glued on ("2MSa/s", "10us", "1e6Hz").
std::optional<double> number_with_unit(std::string_view word, char sep) {
    if (const auto v = cell_number(word, sep)) return v;
    for (const std::string_view unit : {"Sa/s", "sa/s", "S/s", "sps", "Hz", "hz", "s"}) {
        if (word.size() > unit.size() && word.ends_with(unit)) {
            return cell_number(word.substr(0, word.size() - unit.size()), sep);
        }
    }
    return std::nullopt;
}

// The scale a unit word stands for on its own ("MSa/s", "kHz", "us"), or none.
std::optional<double> unit_scale(std::string_view word) {
    for (const std::string_view unit : {"Sa/s", "sa/s", "S/s", "sps", "Hz", "hz", "s"}) {
        if (word.size() >= unit.size() && word.ends_with(unit)) {
            const std::string_view prefix = word.substr(0, word.size() - unit.size());
            if (prefix.empty()) return 1.0;
            std::string one(1, '1');
            one.append(prefix);
            return parse_si_number(one);
        }
    }
    return std::nullopt;
}

// The first number among the words after key in text ("sample rate (hz): 1e6", "Sample
// Interval,4e-06", "# sample rate: 1 MSa/s"), with a unit before or after it applied.
std::optional<double> value_after(std::string_view text, std::string_view key, char sep) {
    const std::string low = lower(text);
    const std::size_t at = low.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::string_view rest = text.substr(at + key.size());
    const std::string_view breaks = sep == ';' ? " \t:=;()[]" : " \t:=,;()[]";
    double scale = 1;
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(breaks);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view word = rest.substr(0, rest.find_first_of(breaks));
        rest.remove_prefix(word.size());
        if (const auto v = number_with_unit(word, sep)) {
            const std::size_t next = rest.find_first_not_of(breaks);
            if (next != std::string_view::npos) {
                const std::string_view after = rest.substr(next, rest.find_first_of(breaks, next));
                if (const auto s = unit_scale(after)) return *v * *s;
            }
            return *v * scale;
        }
        if (const auto s = unit_scale(word)) scale = *s;
    }
    return std::nullopt;
}

// Notes the sample rate or interval a metadata line names, the first of each kept. A line
// about the vertical axis ("Y increment", "Vertical ...") says nothing about time.
void note_timing(std::string_view line, char sep, Timing& t) {
    const std::string text = ascii_micro(line);
    const std::size_t from = text.find_first_not_of("#/; \t");
    if (from == std::string::npos) return;
    const std::string low = lower(std::string_view(text).substr(from));
    if (low.starts_with('y') || low.find("vertical") != std::string::npos) return;
    if (!t.rate) t.rate = value_after(text, "rate", sep);
    for (const std::string_view key :
         {"interval", "increment", "xinc", "sample period", "sampling period"}) {
        if (!t.interval) t.interval = value_after(text, key, sep);
    }
}

struct Line {
    std::size_t number = 0;
    std::string_view text;
};

// The lines of the text that are not blank, one after another, looked at in place: a file
// of many short lines costs no more than its bytes and its values.
class Lines {
   public:
    // With skip, each line is looked at from its field skip on (fields split by sep).
    explicit Lines(std::string_view text, std::size_t skip = 0, char sep = ',')
        : rest_(text), skip_(skip), sep_(sep) {}

    bool next(Line& out) {
        while (!rest_.empty()) {
            ++number_;
            const std::size_t nl = rest_.find('\n');
            const std::string_view text = rest_.substr(0, nl);
            rest_.remove_prefix(nl == std::string_view::npos ? rest_.size() : nl + 1);
            if (text.find('\0') != std::string_view::npos) {
                out = {number_, {}};
                binary_ = true;
                return true;
            }
            std::string_view t = text;
            for (std::size_t k = 0; k < skip_; ++k) {
                const std::size_t at = t.find(sep_);
                t.remove_prefix(at == std::string_view::npos ? t.size() : at + 1);
            }
            // A comment after the values ("-5.995 //Voltage value 1"), as some generators'
            // files write them; a line that starts with one is a comment line, kept whole.
            const std::size_t note = t.find("//");
            if (note != std::string_view::npos && !trim(t.substr(0, note)).empty()) {
                t = t.substr(0, note);
            }
            t = trim(t);
            // A line of separators alone (",,", as some exporters end a table) holds nothing.
            if (t.find_first_not_of(",;\t \"") == std::string_view::npos) continue;
            out = {number_, t};
            return true;
        }
        return false;
    }
    // The last line handed out held a NUL byte, which no text file has.
    bool binary() const { return binary_; }
    // At most this many lines are left.
    std::size_t left() const {
        return static_cast<std::size_t>(std::count(rest_.begin(), rest_.end(), '\n')) + 1;
    }

   private:
    std::string_view rest_;
    std::size_t skip_;
    char sep_;
    std::size_t number_ = 0;
    bool binary_ = false;
};

// Some bench scopes write their settings beside the values instead of above them: each of
// the first rows opens with a setting's name, its value and a unit cell, and the time and the
// value follow, in the fourth and fifth columns of every row ("Sample Interval,4e-06,,
// -0.0002,0.08,"). Such a file is read from its fourth column on, under a header made from
// those settings: the channel's name (Source) and the two axes' units.
constexpr std::size_t SIDE_SETTINGS = 3;

std::optional<std::string> side_settings_header(std::string_view text) {
    Lines lines(text);
    Line line;
    while (lines.next(line) && is_comment(line.text)) {
    }
    if (line.text.empty() || is_comment(line.text)) return std::nullopt;
    const char sep = separator_of(line.text);
    const std::vector<std::string_view> first = split(line.text, sep);
    if (first.size() < SIDE_SETTINGS + 2 || first[0].empty() || cell_number(first[0], sep) ||
        !cell_number(first[SIDE_SETTINGS], sep) || !cell_number(first[SIDE_SETTINGS + 1], sep)) {
        return std::nullopt;
    }
    std::string source = "CH1";
    std::string vertical = "V";
    std::string horizontal = "s";
    // The settings fill the first few dozen rows; the rest hold only the values.
    for (int row = 0; row < 64; ++row) {
        const std::vector<std::string_view> f = split(line.text, sep);
        if (f.size() >= 2 && !f[1].empty()) {
            const std::string key = lower(f[0]);
            const Unit* unit = unit_of(f[1]);
            if (key == "source") source = f[1];
            if (key == "vertical units" && unit != nullptr && !unit->time) vertical = f[1];
            if (key == "horizontal units" && unit != nullptr && unit->time) horizontal = f[1];
        }
        if (!lines.next(line)) break;
    }
    return "Time (" + horizontal + ")" + sep + source + " (" + vertical + ")";
}

enum ColumnKind : std::uint8_t { COLUMN_VALUE, COLUMN_TIME, COLUMN_SAMPLE, COLUMN_TIMING };

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Why interval (from a time column or Start/Increment, or 1 / rate when rate is given) cannot
// be played, or none.
std::optional<std::string> timing_fault(double interval, std::optional<double> rate) {
    const std::string range = number_text(RECORDING_MIN_INTERVAL) + " to " +
                              number_text(RECORDING_MAX_INTERVAL) + " s between values, rates " +
                              number_text(1 / RECORDING_MAX_INTERVAL) + " to " +
                              number_text(1 / RECORDING_MIN_INTERVAL) + " Hz";
    if (rate) {
        if (*rate >= 1 / RECORDING_MAX_INTERVAL && *rate <= 1 / RECORDING_MIN_INTERVAL) {
            return std::nullopt;
        }
        return "the sample rate " + number_text(*rate) + " Hz is out of range (" + range + ")";
    }
    if (!std::isfinite(interval)) return "no finite sample interval (" + range + ")";
    if (interval >= RECORDING_MIN_INTERVAL && interval <= RECORDING_MAX_INTERVAL) {
        return std::nullopt;
    }
    return "the sample interval " + number_text(interval) + " s is out of range (" + range + ")";
}

// Text saved as UTF-16 (after its byte order mark, FF FE little-endian or FE FF big-endian),
// as some Windows programs save it, in UTF-8; a lone surrogate becomes U+FFFD. None for an odd
// number of bytes.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    const std::size_t units = bytes.size() / 2;
    std::string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(unit(i));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(unit(++i)) - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            text += static_cast<char>(c);
            continue;
        }
        const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        constexpr std::array<unsigned, 4> LEAD = {0, 0xC0, 0xE0, 0xF0};
        text += static_cast<char>(LEAD[static_cast<std::size_t>(tail)] | (c >> (6 * tail)));
        for (int k = tail - 1; k >= 0; --k) {
            text += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> read_csv_recording(const std::string& path, std::string_view channel,
                                              Recording& out) {
    const std::string name = "probe file " + quoted_path(path);
    std::string bytes;
    std::string why;
    if (!read_bounded_file(path, CSV_MAX_BYTES, bytes, why))
        return "cannot read " + name + ": " + why;
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) {
        auto utf8 = utf16_to_utf8(std::string_view(bytes).substr(2), !little);
        if (!utf8) return name + ": UTF-16 text of an odd number of bytes";
        bytes = std::move(*utf8);  // the file's own bytes are let go before the values come
    }
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
    const auto at_line = [&](const Line& l) {
        return name + " line " + std::to_string(l.number) + ": ";
    };
    const auto binary = [&](const Line& l) {
        return at_line(l) + "a binary byte (not a CSV file)";
    };

    // Up to the first line of numbers: comments and "key,value" lines, whose sample rate or
    // interval is noted, and the last two other lines, which may name the columns.
    const std::optional<std::string> side_header = side_settings_header(text);
    const Line made_header{0, side_header ? std::string_view(*side_header) : std::string_view()};
    Lines lines(text, side_header ? SIDE_SETTINGS : 0,
                side_header ? separator_of(*side_header) : ',');
    Timing timing;
    Line line;
    std::array<Line, 2> before{};  // [0] the line just before the numbers, [1] the one before
    std::size_t seen = 0;
    bool found = false;
    while (lines.next(line)) {
        if (lines.binary()) return binary(line);
        if (is_comment(line.text)) {
            note_timing(line.text, separator_of(line.text), timing);
            continue;
        }
        const char sep = separator_of(line.text);
        if (all_numbers(split(line.text, sep), sep)) {
            found = true;
            break;
        }
        const Timing had = timing;
        note_timing(line.text, sep, timing);
        // A line that gave the rate or the interval names no columns; nor does any line
        // before a marker of the data.
        if (timing.rate != had.rate || timing.interval != had.interval) continue;
        if (is_data_marker(split(line.text, sep))) {
            before = {};
            continue;
        }
        before[1] = before[0];
        before[0] = line;
        ++seen;
    }
    if (!found) {
        return seen == 0 ? name + " holds no values"
                         : at_line(before[0]) + "no line of values after this one";
    }

    // The names: the line before the numbers, or the one before a line of units or of the
    // Start and Increment values. Their words are columns apart only where the values' are:
    // over one column of values "Channel 1" is one name.
    const char values_sep = separator_of(line.text);
    const auto sep_of = [values_sep](const Line& l) {
        const char s = separator_of(l.text);
        return s == BLANKS && values_sep != BLANKS ? ',' : s;
    };
    const auto fields_of = [&](const Line& l) { return split(l.text, sep_of(l)); };
    const auto names_in = [&](std::size_t k) {
        return seen > k && all_names(fields_of(before[k]), sep_of(before[k]));
    };
    const auto has_timing_columns = [](const std::vector<std::string_view>& fields) {
        bool start = false;
        bool increment = false;
        for (const std::string_view f : fields) {
            start = start || lower(f) == "start";
            increment = increment || lower(f) == "increment";
        }
        return start && increment;
    };
    const auto all_units = [&](const Line& l) {
        const auto fields = fields_of(l);
        return std::all_of(fields.begin(), fields.end(), [](std::string_view f) {
            return f.empty() || cell_unit(f) != nullptr;
        });
    };
    const Line* header = side_header ? &made_header : nullptr;
    const Line* units = nullptr;
    // The Start and Increment values: a row of their own, or the first row of numbers.
    const Line* values_row = nullptr;
    const Line first_values = line;
    if (names_in(0)) {
        header = &before[0];
        if (has_timing_columns(fields_of(before[0]))) {
            values_row = &first_values;
        } else if (names_in(1) && all_units(before[0])) {
            header = &before[1];
            units = &before[0];
        }
    } else if (names_in(1) && has_timing_columns(fields_of(before[1]))) {
        header = &before[1];
        values_row = &before[0];
    }
    const char sep = header != nullptr ? sep_of(*header) : values_sep;
    const std::vector<std::string_view> names =
        header != nullptr ? split(header->text, sep) : std::vector<std::string_view>{};
    const std::vector<std::string_view> unit_cells =
        units != nullptr ? split(units->text, sep)
        : values_row != nullptr ? split(values_row->text, sep)
                                : std::vector<std::string_view>{};

    // Start and Increment: the first column numbers the samples.
    std::optional<double> start;
    std::optional<double> increment;
    std::vector<ColumnKind> kinds(names.size(), COLUMN_VALUE);
    if (values_row != nullptr) {
        std::size_t start_col = 0;
        std::size_t inc_col = 0;
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (lower(names[c]) == "start") start_col = c;
            if (lower(names[c]) == "increment") inc_col = c;
        }
        if (std::max(start_col, inc_col) >= unit_cells.size()) {
            return at_line(*values_row) + "no Start and Increment values under their names";
        }
        start = cell_number(unit_cells[start_col], sep);
        increment = cell_number(unit_cells[inc_col], sep);
        if (!start) {
            return at_line(*values_row) + "Start " + quoted(unit_cells[start_col]) +
                   " is not a number";
        }
        if (!increment || *increment <= 0) {
            return at_line(*values_row) + "Increment " + quoted(unit_cells[inc_col]) +
                   " is not a positive number";
        }
        kinds[0] = COLUMN_SAMPLE;
        kinds[start_col] = COLUMN_TIMING;
        kinds[inc_col] = COLUMN_TIMING;
        if (std::count(kinds.begin(), kinds.end(), COLUMN_VALUE) == 0) {
            return at_line(*header) + "no value column besides the sample number";
        }
    }
    const Line data_line = line;
    const std::size_t width = split(data_line.text, sep).size();
    kinds.resize(std::max(width, names.size()), COLUMN_VALUE);

    // The time column by its name (or its unit) wherever it stands, the sample numbers by
    // theirs; without names, the first of two columns or more is the time unless a rate is
    // given.
    std::size_t time_col = kinds.size();
    if (values_row == nullptr) {
        for (std::size_t c = 0; c < names.size(); ++c) {
            const ColumnName n = column_name(names[c]);
            const bool time_unit = (n.unit != nullptr && n.unit->time) ||
                                   (c < unit_cells.size() && cell_unit(unit_cells[c]) != nullptr &&
                                    cell_unit(unit_cells[c])->time);
            if (time_col == kinds.size() && (is_time_name(n.base) || time_unit)) {
                time_col = c;
                kinds[c] = COLUMN_TIME;
            } else if (is_sample_name(n.base)) {
                kinds[c] = COLUMN_SAMPLE;
            }
        }
        const bool rate_given = timing.rate || timing.interval;
        if (time_col == kinds.size() && !rate_given) {
            if (!names.empty() || width < 2) {
                return at_line(header != nullptr ? *header : data_line) +
                       "no time column, no sample rate: name a time column or give '# sample "
                       "rate: N'";
            }
            time_col = 0;
            kinds[0] = COLUMN_TIME;
        }
    }
    std::vector<std::size_t> value_cols;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        if (kinds[c] == COLUMN_VALUE) value_cols.push_back(c);
    }
    if (value_cols.empty()) {
        return at_line(header != nullptr ? *header : data_line) + "no value column";
    }

    // The channel: a count among the value columns or a column name, with or without its unit.
    std::size_t column = value_cols[0];
    if (!channel.empty()) {
        bool found_channel = false;
        if (std::all_of(channel.begin(), channel.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            channel.size() < 6) {
            const std::size_t n = std::stoul(std::string(channel));
            if (n >= 1 && n <= value_cols.size()) {
                column = value_cols[n - 1];
                found_channel = true;
            }
        } else {
            const std::string wanted = lower(channel);
            for (const std::size_t c : value_cols) {
                if (c < names.size() && (lower(names[c]) == wanted ||
                                         lower(column_name(names[c]).base) == wanted)) {
                    column = c;
                    found_channel = true;
                    break;
                }
            }
        }
        if (!found_channel) {
            return name + ": no channel " + quoted(channel) + " (" +
                   std::to_string(value_cols.size()) + " value columns)";
        }
    }
    const auto scale_of = [&](std::size_t c, bool time) {
        const Unit* u = c < names.size() ? column_name(names[c]).unit : nullptr;
        if (u == nullptr && c < unit_cells.size()) u = cell_unit(unit_cells[c]);
        return u != nullptr && u->time == time ? u->scale : 1.0;
    };
    const double volt_scale = scale_of(column, false);
    const bool timed = time_col < kinds.size();
    const double time_scale = timed ? scale_of(time_col, true) : 1.0;

    Recording rec;
    rec.format = "csv";
    rec.path = path;
    rec.channel = column < names.size() && !names[column].empty()
                      ? std::string(names[column])
                      : std::to_string(std::find(value_cols.begin(), value_cols.end(), column) -
                                       value_cols.begin() + 1);
    rec.volts.reserve(std::min(lines.left() + 1, RECORDING_MAX_VALUES));
    double t_first = 0;
    double t_last = 0;
    // An envelope holds a minimum and a maximum at each instant, the two under one time: a
    // file whose first two times are equal holds such pairs, played in order, the two values
    // of a pair half a step apart.
    bool pairs = false;
    for (bool more = true; more; more = lines.next(line)) {
        if (lines.binary()) return binary(line);
        if (is_comment(line.text)) continue;
        const auto cell = field_at(line.text, sep, column);
        if (!cell || cell->empty()) {
            return at_line(line) + "no value in column " + std::to_string(column + 1);
        }
        const auto v = cell_number(*cell, sep);
        if (!v) return at_line(line) + quoted(*cell) + " is not a number";
        const double volts = *v * volt_scale;
        if (!(std::abs(volts) <= RECORDING_MAX_VOLTS)) {
            return at_line(line) + quoted(*cell) + " is beyond " +
                   number_text(RECORDING_MAX_VOLTS) + " V";
        }
        if (timed) {
            const auto time_cell = field_at(line.text, sep, time_col);
            const auto number = time_cell ? cell_number(*time_cell, sep) : std::nullopt;
            if (!number) {
                return at_line(line) + "time " + quoted(time_cell.value_or("")) +
                       " is not a number";
            }
            const double t = *number;
            if (rec.volts.empty()) {
                t_first = t;
            } else {
                pairs = pairs || (rec.volts.size() == 1 && t == t_last);
                const bool second_of_pair = pairs && rec.volts.size() % 2 == 1;
                if (second_of_pair ? !(t == t_last) : !(t > t_last)) {
                    return at_line(line) + "time " + quoted(*time_cell) +
                           (second_of_pair ? " is not its pair's" : " does not rise");
                }
            }
            t_last = t;
        }
        if (rec.volts.size() == RECORDING_MAX_VALUES) {
            return at_line(line) + "more than " + std::to_string(RECORDING_MAX_VALUES) +
                   " values, the most a recording holds";
        }
        rec.volts.push_back(static_cast<float>(volts));
    }
    std::optional<double> rate;
    if (increment) {
        rec.interval = *increment;
        rec.start = *start;
    } else if (timed) {
        const std::size_t instants = pairs ? (rec.volts.size() + 1) / 2 : rec.volts.size();
        if (instants < 2) return name + ": one time value gives no sample interval";
        rec.interval = (t_last - t_first) / static_cast<double>(instants - 1) * time_scale /
                       (pairs ? 2 : 1);
        rec.start = t_first * time_scale;
    } else if (timing.interval) {
        rec.interval = *timing.interval;
    } else {
        rate = timing.rate;
        rec.interval = 1.0 / *rate;
    }
    if (!timed && !(rec.interval > 0 && (!rate || *rate > 0))) {
        return name + ": the sample rate or interval is not positive";
    }
    if (auto fault = timing_fault(rec.interval, rate)) return name + ": " + *fault;
    out = std::move(rec);
    return std::nullopt;
}
