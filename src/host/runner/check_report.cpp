/*
 * Turns a finished CheckRun into two texts, a web page and a JUnit document, and writes no file
 * itself. Both walk the cases by index and take the result at the same index, so the two vectors
 * must have equal length. Names, paths, values and commands pass through one escaping function
 * that serves both formats. The page goes over the cases twice, failures first and then the passed
 * ones, while the XML keeps the order of the run.
 */
#include "host/runner/check_report.h"

#include <cstdio>

namespace {

// Text for HTML and XML alike: element content and attribute values.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // XML 1.0 has no place for control characters but tab and line breaks.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    // A carriage return is replaced too: of the line breaks, just the newline
                    // passes.
                    out += '?';
                } else {
                    // Bytes from 0x80 up arrive here because the comparison above is unsigned, so
                    // UTF-8 sequences stay whole.
                    out += c;
                }
        }
    }
    return out;
}

std::string seconds_text(double seconds) {
    char text[32];
    // Three decimals, so 1.23456 becomes 1.235.
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::size_t failures(const CheckRun& run) {
    std::size_t n = 0;
    // A negated bool adds 1 for a failed case and 0 for a passed one.
    for (const CaseResult& r : run.results) n += !r.passed;
    return n;
}

// Every picture is shown at one fixed size without smoothing, so that single differing pixels stay
// visible and the figures of a case line up.
constexpr const char* STYLE = R"(<style>
body { font: 14px sans-serif; margin: 1.5em; background: #f4f4f4; color: #222; }
h1 { font-size: 1.4em; }
.case { background: #fff; border-left: 6px solid #c0392b; padding: 0.6em 1em 1em; margin: 1em 0; }
.case h2 { font-size: 1.1em; margin: 0.2em 0; }
.why { color: #c0392b; }
figure { display: inline-block; margin: 0.5em 1em 0 0; }
figcaption { font-weight: bold; margin-bottom: 0.2em; }
img { width: 640px; height: 480px; image-rendering: pixelated; image-rendering: crisp-edges;
      border: 1px solid #888; display: block; }
table { border-collapse: collapse; margin: 0.6em 0; }
td, th { border: 1px solid #bbb; padding: 0.2em 0.6em; text-align: left; font-family: monospace; }
code { display: block; background: #eee; padding: 0.3em 0.5em; margin: 0.2em 0; white-space: pre-wrap; }
.passed li { font-family: monospace; }
</style>
)";

}  // namespace

std::string case_check_command(const CheckCase& c) {
    return shell_words({"hr7413-sim", "check", c.shown});
}

std::string report_html(const CheckRun& run) {
    const std::size_t failed = failures(run);
    const std::size_t passed = run.results.size() - failed;
    // A non-empty other build changes the labels alone: its side is stored in the expected fields,
    // so the code below is the same for both kinds of run.
    const bool ab = !run.other.empty();
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<title>hr7413-sim check: " + std::to_string(passed) + " passed, " +
            std::to_string(failed) + " failed</title>\n";
    html += STYLE;
    html += "</head>\n<body>\n<h1>" + std::to_string(passed) + " passed, " +
            std::to_string(failed) + " failed</h1>\n";
    html += "<p><code>" + escaped(run.command) + "</code>in " + seconds_text(run.seconds) +
            " s";
    if (ab) html += "; this build compared with <code>" + escaped(run.other) + "</code>";
    html += "</p>\n";
    const char* left = ab ? "other build" : "expected";
    const char* right = ab ? "this build" : "actual";
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const CaseResult& r = run.results[i];
        if (r.passed) continue;
        const CheckCase& c = run.cases[i];
        html += "<div class=\"case\">\n<h2>" + escaped(c.name) + "</h2>\n";
        html += "<p class=\"why\">" + escaped(r.summary()) + "</p>\n";
        if (!r.pictures.empty()) {
            // The stem is used as a relative address, so the page has to be saved in the folder
            // that holds the pictures.
            const std::string stem = escaped(r.pictures);
            // Without an expected picture, neither the expected nor the difference file was
            // written; linking them would show broken images. The case then shows the actual
            // picture alone.
            if (r.have_expected) {
                html += "<figure><figcaption>" + std::string(left) + "</figcaption><img src=\"" +
                        stem + ".expected.png\" alt=\"" + left + "\"></figure>\n";
            }
            html += "<figure><figcaption>" + std::string(right) + "</figcaption><img src=\"" +
                    stem + ".actual.png\" alt=\"" + right + "\"></figure>\n";
            if (r.have_expected) {
                html += "<figure><figcaption>difference (magenta)</figcaption><img src=\"" + stem +
                        ".diff.png\" alt=\"difference\"></figure>\n";
            }
        }
        // This table is independent of the pictures: a case can fail on state members while its
        // picture matches.
        if (!r.members.empty()) {
            html += "<table>\n<tr><th>state member</th><th>" + std::string(left) + "</th><th>" +
                    right + "</th></tr>\n";
            for (const MemberDifference& m : r.members) {
                html += "<tr><td>" + escaped(m.path) + "</td><td>" + escaped(m.expected) +
                        "</td><td>" + escaped(m.actual) + "</td></tr>\n";
            }
            html += "</table>\n";
        }
        // Two commands are given: the check of this case by itself, and the plain headless run
        // with the options that were read from its key script.
        html += "<p>Run it alone:</p>\n<code>" + escaped(case_check_command(c)) + "</code>\n";
        html += "<code>" + escaped(case_headless_command(c, r.options)) + "</code>\n</div>\n";
    }
    html += "<h2>Passed</h2>\n<ul class=\"passed\">\n";
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const CaseResult& r = run.results[i];
        if (!r.passed) continue;
        html += "<li>" + escaped(run.cases[i].name);
        // The note is set when expectations were written for a case that would not have passed
        // otherwise, so a reader can tell it from a real match.
        if (!r.wrote.empty()) html += " (" + r.wrote + ")";
        html += "</li>\n";
    }
    html += "</ul>\n</body>\n</html>\n";
    return html;
}

std::string junit_xml(const CheckRun& run) {
    // Cases that could not run count as failures as well, which is why the errors attribute is a
    // fixed 0. The suite and its enclosing element carry the same totals.
    const std::string count = std::to_string(run.results.size());
    const std::string failed = std::to_string(failures(run));
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"hr7413-sim check\" tests=\"" + count + "\" failures=\"" + failed +
           "\" errors=\"0\" time=\"" + seconds_text(run.seconds) + "\">\n";
    xml += "  <testsuite name=\"hr7413-sim check\" tests=\"" + count + "\" failures=\"" + failed +
           "\" errors=\"0\" skipped=\"0\" time=\"" + seconds_text(run.seconds) + "\">\n";
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const CheckCase& c = run.cases[i];
        const CaseResult& r = run.results[i];
        // The folder of the case, dotted, is the class CI systems group it under.
        std::string classname = "check";
        // A case named a/b/c gets the folder a/b, the class check.a.b and the test name c. A case
        // named c, without a slash, gets the class check.
        const std::size_t slash = c.name.rfind('/');
        const std::string folder = slash == c.name.npos ? "" : c.name.substr(0, slash);
        const std::string leaf = slash == c.name.npos ? c.name : c.name.substr(slash + 1);
        for (const char ch : folder.empty() ? "" : "." + folder) classname += ch == '/' ? '.' : ch;
        xml += "    <testcase classname=\"" + escaped(classname) + "\" name=\"" + escaped(leaf) +
               "\" file=\"" + escaped(c.shown) + "\" time=\"" + seconds_text(r.seconds) + "\"";
        if (r.passed) {
            xml += "/>\n";
            continue;
        }
        // The attribute carries the one-line summary; the element's text lists every differing
        // member, where the summary stops after three.
        xml += ">\n      <failure message=\"" + escaped(r.summary()) + "\">";
        std::string body;
        for (const MemberDifference& m : r.members) {
            body += m.path + ": expected " + m.expected + ", got " + m.actual + "\n";
        }
        body += "run it alone: " + case_check_command(c) + "\n";
        // The body is escaped once as a whole, so the member values and the command must go in raw
        // above.
        xml += escaped(body) + "</failure>\n    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}
