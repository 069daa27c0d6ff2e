/*
 * Reads a CSV capture into a Recording in stages. The text is cut into content lines, while
 * comments may yield a rate or an interval; the first content line sets the separator and tells
 * whether there are column names; then the source of the time and the value column are chosen, and
 * one pass converts the values. Lines and fields are views into the file's bytes, which therefore
 * have to stay in place until the end. The result is built aside and handed over only on success,
 * so an error leaves the caller's recording as it was.
 */
#include "host/common/recording_csv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "host/common/error_text.h"
#include "host/common/input_file.h"
#include "host/common/si_number.h"

namespace {

// More values than this are refused rather than held: 64 MiB of volts.
constexpr std::size_t MAX_VALUES = std::size_t{1} << 24;

std::string lower(std::string_view text) {
    std::string s(text);
    // tolower is defined only for unsigned char values and EOF, so a negative char is cast first.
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
    // The size check keeps a lone quote from counting as both ends of a pair.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = trim(s.substr(1, s.size() - 2));
    return s;
}

// Cuts line at each sep. Empty fields at the end are dropped, so "1,2,," gives two fields, but one
// field is always left, even if empty; empty fields in the middle stay and keep the column numbers
// right.
std::vector<std::string_view> split(std::string_view line, char sep) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t at = line.find(sep);
        fields.push_back(field_text(line.substr(0, at)));
        if (at == std::string_view::npos) break;
        line.remove_prefix(at + 1);
    }
    while (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    return fields;
}

// A number cell; with semicolons between fields a decimal comma is a decimal point.
std::optional<double> cell_number(std::string_view cell, char sep) {
    // With ';' as separator "1,5" is read as 1.5; with any other separator the cell goes to the
    // parser as it is.
    if (sep != ';' || cell.find(',') == std::string_view::npos) return parse_si_number(cell);
    std::string dotted(cell);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return parse_si_number(dotted);
}

bool all_numbers(const std::vector<std::string_view>& fields, char sep) {
    return std::all_of(fields.begin(), fields.end(),
                       [sep](std::string_view f) { return cell_number(f, sep).has_value(); });
}

// The short names are matched whole, or with a bracket after the t, so that a column such as
// "temp" is not taken for the time.
bool is_time_name(std::string_view name) {
    const std::string n = lower(name);
    return n == "t" || n == "x" || n.starts_with("time") || n.starts_with("t(") ||
           n.starts_with("t (") || n == "second" || n == "seconds" || n == "s";
}

// The first number among the words after key in a comment ("sample rate (hz): 1e6"), a unit
// such as "Hz" or "Sa/s" after it allowed.
std::optional<double> comment_value(std::string_view comment, std::string_view key) {
    const std::string text = lower(comment);
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    // Lowering goes byte by byte and keeps the length, so a position in the lowered copy fits the
    // original. The words are taken from the original, which leaves the case of an SI prefix as
    // written.
    std::string_view rest = std::string_view(comment).substr(at + key.size());
    constexpr std::string_view BREAKS = " \t:=,;()[]";
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(BREAKS);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        std::string_view word = rest.substr(0, rest.find_first_of(BREAKS));
        rest.remove_prefix(word.size());
        // Longer units come before "s": "1MSa/s" loses "Sa/s" and leaves "1M", while "s" alone
        // would leave "1MSa/". A word that is nothing but a unit is not cut down to empty.
        for (const std::string_view unit : {"Sa/s", "sa/s", "S/s", "sps", "Hz", "hz", "s"}) {
            if (word.size() > unit.size() && word.ends_with(unit)) {
                word.remove_suffix(unit.size());
                break;
            }
        }
        if (const auto v = parse_si_number(word)) return v;
    }
    return std::nullopt;
}

// A content line with its number in the file, counted from 1 with blank and comment lines
// included, so that errors point to the right place.
struct Line {
    std::size_t number;
    std::string_view text;
};

}  // namespace

std::optional<std::string> read_csv_recording(const std::string& path, std::string_view channel,
                                              Recording& out) {
    const std::string name = "probe file " + quoted_path(path);
    std::string bytes;
    std::string why;
    if (!read_bounded_file(path, CSV_MAX_BYTES, bytes, why))
        return "cannot read " + name + ": " + why;

    std::vector<Line> lines;       // neither blank nor comments
    std::optional<double> rate;    // from a comment
    std::optional<double> period;  // from a comment
    std::size_t number = 0;
    for (std::string_view rest = bytes; !rest.empty();) {
        ++number;
        const std::size_t nl = rest.find('\n');
        std::string_view text = rest.substr(0, nl);
        // The last line may lack a newline; the whole rest is then used up, which ends the loop.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (text.find('\0') != std::string_view::npos) {
            return name + " line " + std::to_string(number) + ": a binary byte (not a CSV file)";
        }
        const std::string_view t = trim(text);
        if (t.empty()) continue;
        if (t.starts_with("#") || t.starts_with("//")) {
            // The first comment that yields a value wins; later ones are not looked at.
            if (!rate) rate = comment_value(t, "rate");
            if (!period) period = comment_value(t, "interval");
            continue;
        }
        lines.push_back({number, t});
    }
    if (lines.empty()) return name + " holds no values";

    const std::string_view first = lines.front().text;
    // The semicolon is looked for first because such files may hold decimal commas: "0,1;2,5" is
    // two fields, not three. A line with none of the three is a single column, for which the comma
    // serves as well.
    const char sep = first.find(';') != std::string_view::npos    ? ';'
                     : first.find(',') != std::string_view::npos  ? ','
                     : first.find('\t') != std::string_view::npos ? '\t'
                                                                  : ',';
    const auto at_line = [&](const Line& l) {
        return name + " line " + std::to_string(l.number) + ": ";
    };

    // The column names, and the Start/Increment values under them.
    std::vector<std::string_view> names;
    std::size_t data_from = 0;
    std::optional<double> start;
    std::optional<double> increment;
    // One field that is not a number makes the first line a line of names.
    if (!all_numbers(split(first, sep), sep)) {
        names = split(first, sep);
        data_from = 1;
        // An index equal to names.size() means the column was not found.
        std::size_t start_col = names.size();
        std::size_t inc_col = names.size();
        for (std::size_t c = 0; c < names.size(); ++c) {
            if (lower(names[c]) == "start") start_col = c;
            if (lower(names[c]) == "increment") inc_col = c;
        }
        if (start_col < names.size() && inc_col < names.size()) {
            if (lines.size() < 2) return at_line(lines[0]) + "no Start and Increment values below";
            const Line& under = lines[1];
            const auto cells = split(under.text, sep);
            if (std::max(start_col, inc_col) >= cells.size()) {
                return at_line(under) + "no Start and Increment values under their names";
            }
            start = cell_number(cells[start_col], sep);
            increment = cell_number(cells[inc_col], sep);
            if (!start)
                return at_line(under) + "Start " + quoted(cells[start_col]) + " is not a number";
            if (!increment || *increment <= 0) {
                return at_line(under) + "Increment " + quoted(cells[inc_col]) +
                       " is not a positive number";
            }
            // Only the value columns stay named: the sample number, Start and Increment go.
            for (std::size_t c : {std::max(start_col, inc_col), std::min(start_col, inc_col)}) {
                // The larger index goes first, since erasing the smaller one would shift it.
                // "X,CH1,Start,Increment" loses index 3, then 2, and leaves X and CH1.
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(c));
            }
            if (names.size() < 2)
                return at_line(lines[0]) + "no value column besides the sample number";
            names[0] = {};
            data_from = 2;
        }
    }
    if (data_from >= lines.size()) return at_line(lines.back()) + "no values after the names";

    const std::size_t width = split(lines[data_from].text, sep).size();
    // Column 0 is the time (or the sample number) unless a sample rate says otherwise.
    bool time_column = false;
    // The sources of time in order: a Start/Increment header, a first column named like time, a
    // rate or interval from a comment, and last an unnamed time in column 0, which needs a second
    // column for the values.
    if (increment) {
        time_column = false;
    } else if (!names.empty() && is_time_name(names[0])) {
        time_column = true;
    } else if (!rate && !period) {
        if (width < 2) {
            return name + ": no sample rate (give a time column, a Start/Increment header or a '#" +
                   " sample rate: N' comment)";
        }
        time_column = true;
    }
    // With a rate from a comment alone, column 0 already holds values.
    const std::size_t first_value = (increment || time_column) ? 1 : 0;

    // The channel: a count among the value columns or a column name.
    std::size_t column = first_value;
    if (!channel.empty()) {
        std::uint64_t n = 0;
        bool found = false;
        // Up to five digits are a count and never looked up as a name, and stoul cannot overflow
        // on them. A longer run of digits is tried as a column name.
        if (std::all_of(channel.begin(), channel.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            channel.size() < 6) {
            n = std::stoul(std::string(channel));
            // With first_value 1 and three columns, 1 and 2 pick columns 1 and 2, while 3 would be
            // column 3 and is refused.
            if (n >= 1 && first_value + n - 1 < std::max(width, names.size())) {
                column = first_value + n - 1;
                found = true;
            }
        } else {
            for (std::size_t c = first_value; c < names.size(); ++c) {
                if (lower(names[c]) == lower(channel)) {
                    column = c;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            return name + ": no channel " + quoted(channel) + " (" +
                   std::to_string(std::max(width, names.size()) - first_value) + " value columns)";
        }
    }

    Recording rec;
    rec.format = "csv";
    rec.path = path;
    // A column without a name is called by its count among the value columns, the same number that
    // selects it.
    rec.channel = column < names.size() && !names[column].empty()
                      ? std::string(names[column])
                      : std::to_string(column - first_value + 1);
    double t_first = 0;
    double t_last = 0;
    for (std::size_t k = data_from; k < lines.size(); ++k) {
        const Line& l = lines[k];
        const auto cells = split(l.text, sep);
        // As split drops empty fields at the end, a missing last value shows up as too few cells,
        // an earlier one as an empty cell.
        if (column >= cells.size() || cells[column].empty()) {
            return at_line(l) + "no value in column " + std::to_string(column + 1);
        }
        const auto v = cell_number(cells[column], sep);
        if (!v) return at_line(l) + quoted(cells[column]) + " is not a number";
        // The negated test also refuses NaN, for which each comparison is false. It comes before
        // the cast to float, which could not hold a larger value.
        if (!(std::fabs(*v) <= std::numeric_limits<float>::max())) {
            return at_line(l) + quoted(cells[column]) + " is out of range (at most 3.4e38 volts)";
        }
        if (time_column) {
            const auto t = cell_number(cells[0], sep);
            if (!t) return at_line(l) + "time " + quoted(cells[0]) + " is not a number";
            if (rec.volts.empty()) {
                t_first = *t;
            } else if (!(*t > t_last)) {
                // Equal times end here too, and so does NaN after the first row.
                return at_line(l) + "time " + quoted(cells[0]) + " does not rise";
            }
            t_last = *t;
        }
        if (rec.volts.size() == MAX_VALUES) {
            return at_line(l) + "more than " + std::to_string(MAX_VALUES) + " values";
        }
        rec.volts.push_back(static_cast<float>(*v));
    }
    if (increment) {
        rec.interval = *increment;
        rec.start = *start;
    } else if (time_column) {
        if (rec.volts.size() < 2) return name + ": one time value gives no sample interval";
        // The mean step over the whole capture, which evens out rounding in the printed times:
        // four values from 0 to 3 ms span three steps of 1 ms each.
        rec.interval = (t_last - t_first) / static_cast<double>(rec.volts.size() - 1);
        rec.start = t_first;
    } else {
        // One of the two is set here, since without both a time column was chosen or the function
        // has returned. An interval goes before a rate; a rate of 1e6 gives 1e-6 s.
        rec.interval = period ? *period : 1.0 / *rate;
        // A rate of zero gives infinity, which passes the first test and is caught by the second.
        if (!(rec.interval > 0) || !std::isfinite(rec.interval)) {
            return name + ": the sample rate or interval is not positive";
        }
    }
    out = std::move(rec);
    return std::nullopt;
}
