/*
 * Turns the arguments of a check into a sorted list of cases, and a case's text into the command
 * lines and scripts that run it. The first line of a case is split into options, which go either
 * into the argument list of a checked run or into a shell line to type by hand. A key script can
 * also be cut after a number of passes, so that a shorter run starts just as the full one does. No
 * state is kept between calls.
 */
#include "host/runner/check_case.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "host/common/options/command_line.h"
#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BLANKS = " \t\r\n\f\v";

// Options check gives every run itself: a case's options say how the run goes, not where its
// results go.
constexpr std::array<std::string_view, 9> CHECK_OWN_OPTIONS = {
    "--keys", "--lcd-dump", "--screenshot", "--state-json", "--gif",
    "--gif-every", "--help", "-h", "--version"};

// The views point into text, which must outlive them. The last word may have no blank after it;
// min then turns the npos of that search into the end of the text.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = text.find_first_not_of(BLANKS);
    while (i != text.npos) {
        const std::size_t end = std::min(text.find_first_of(BLANKS, i), text.size());
        out.push_back(text.substr(i, end - i));
        i = text.find_first_not_of(BLANKS, end);
    }
    return out;
}

// The match is case-sensitive, and a file named just ".keys" has no extension, so it is not a
// case.
bool is_keys_file(const fs::path& path) {
    return path.extension() == ".keys";
}

void add_case(const fs::path& keys, const std::string& name, const std::string& shown,
              std::vector<CheckCase>& cases) {
    CheckCase c;
    c.name = name;
    c.shown = shown;
    std::error_code ec;
    // Made absolute because the command for running by hand changes to the case's folder first. If
    // that fails, the path stays as given.
    c.keys = fs::absolute(keys, ec);
    if (ec) c.keys = keys;
    cases.push_back(std::move(c));
}

}  // namespace

bool find_cases(const std::vector<std::string>& where, std::vector<CheckCase>& cases,
                std::string& error) {
    for (const std::string& arg : where) {
        std::error_code ec;
        const fs::path root(arg);
        const fs::file_status status = fs::status(root, ec);
        if (fs::is_regular_file(status) && is_keys_file(root)) {
            add_case(root, root.stem().generic_string(), arg, cases);
            continue;
        }
        // ec holds the system's reason when the lookup failed; without one, the argument exists
        // but is of the wrong kind.
        if (!fs::is_directory(status)) {
            error = quoted_path(arg) +
                    (ec ? ": " + ec.message() : std::string(" is neither a folder nor a .keys file"));
            return false;
        }
        std::vector<fs::path> found;
        // A successful increment clears ec, so the test after the loop sees a failure to open or
        // walk the folder, not one from testing a single entry.
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec) && is_keys_file(it->path())) found.push_back(it->path());
        }
        if (ec) {
            error = "cannot read the folder " + quoted_path(arg) + ": " + ec.message();
            return false;
        }
        // The name is relative to the folder given: for "cases", the file cases/lcd/off.keys is
        // named "lcd/off" and shown as "cases/lcd/off.keys".
        for (const fs::path& keys : found) {
            fs::path name = keys.lexically_relative(root);
            name.replace_extension();
            add_case(keys, name.generic_string(), keys.generic_string(), cases);
        }
    }
    // Folders are walked in no fixed order, so sorting by the shown path keeps the output the same
    // from run to run. Cases of several arguments are sorted together.
    std::sort(cases.begin(), cases.end(),
              [](const CheckCase& a, const CheckCase& b) { return a.shown < b.shown; });
    return true;
}

// A first line without the prefix is no error and leaves options empty. Words are split at blanks
// with no quoting, so a value cannot hold a space.
bool case_options(std::string_view text, std::vector<std::string>& options, std::string& error) {
    options.clear();
    std::string_view first = text.substr(0, text.find('\n'));
    first.remove_prefix(std::min(first.find_first_not_of(BLANKS), first.size()));
    if (!first.starts_with(CASE_OPTIONS_PREFIX)) return true;
    for (const std::string_view word : words(first.substr(CASE_OPTIONS_PREFIX.size()))) {
        // Only the part before '=' is looked up, so "--keys=x" is refused just like "--keys".
        const std::string_view name = word.substr(0, word.find('='));
        if (std::find(CHECK_OWN_OPTIONS.begin(), CHECK_OWN_OPTIONS.end(), name) !=
            CHECK_OWN_OPTIONS.end()) {
            error = "the options line may not give " + quoted(name) +
                    ": check gives the key script and the outputs itself";
            return false;
        }
        options.emplace_back(word);
    }
    return true;
}

std::vector<std::string> case_run_arguments(const std::vector<std::string>& options,
                                            const std::string& keys, const std::string& dump,
                                            const std::string& state) {
    std::vector<std::string> args = {"--headless", "--quiet", "--clock",
                                     std::to_string(CHECK_CLOCK)};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {"--keys", "@" + keys, "--lcd-dump", dump, "--state-json", state});
    return args;
}

std::string shell_words(const std::vector<std::string>& words) {
    constexpr std::string_view PLAIN =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./:=@,+%";
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) out += ' ';
        // An empty word must be quoted too, or the shell would drop it and shift the arguments
        // after it.
        if (!word.empty() && word.find_first_not_of(PLAIN) == word.npos) {
            out += word;
            continue;
        }
        out += '\'';
        for (const char c : word) {
            if (c == '\'') {
                // Nothing can be escaped inside single quotes, so the quote is closed, an escaped
                // one written and a new one opened: it's becomes 'it'\''s'.
                out += "'\\''";
            } else {
                out += c;
            }
        }
        out += '\'';
    }
    return out;
}

std::string case_headless_command(const CheckCase& c, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"hr7413-sim", "--headless"};
    const bool clock_given = std::any_of(options.begin(), options.end(), [](const auto& o) {
        return o == "--clock" || o.starts_with("--clock=");
    });
    // The default calendar is added only when the case sets none, which keeps the line short.
    if (!clock_given) args.insert(args.end(), {"--clock", std::to_string(CHECK_CLOCK)});
    args.insert(args.end(), options.begin(), options.end());
    const std::string stem = c.keys.stem().string();
    // File names are relative because the line starts with cd. The ".actual.png" ending keeps the
    // screenshot from overwriting the expected picture.
    args.insert(args.end(),
                {"--keys", "@" + stem + ".keys", "--screenshot", stem + ".actual.png"});
    return shell_words({"cd", c.folder().string()}) + " && " + shell_words(args);
}

// With passes 25, a script line "10 30" becomes "10 15" and used ends at 25. Comments and blank
// lines are dropped on the way.
CutScript cut_key_script(std::string_view text, std::uint64_t passes) {
    CutScript cut;
    bool script_begun = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> tokens = words(line);
        if (tokens.empty()) continue;
        if (tokens[0].starts_with("--")) {
            // Before the first token an option line sets the power-on; after it, a --signal
            // line changes the signal between two passes, which matters only before the cut.
            if (!script_begun || cut.used < passes) {
                cut.text.append(line).append("\n");
            }
            continue;
        }
        std::string kept;
        for (const std::string_view token : tokens) {
            // Set before the count is tested, so that even with passes 0 an option line after the
            // first token counts as a later one and is dropped.
            script_begun = true;
            if (cut.used >= passes) break;
            std::uint64_t n = 0;
            std::string word(token);
            if (key_token(token) != KEY_NONE) {
                n = 1;
            } else if (parse_decimal(token, 0, MAX_PASSES, n)) {
                // used is below passes here, so the subtraction cannot wrap.
                n = std::min(n, passes - cut.used);
                word = std::to_string(n);
            }
            // Anything else is a CLOCK= hold, which takes no pass.
            cut.used += n;
            if (!kept.empty()) kept += ' ';
            kept += word;
        }
        if (!kept.empty()) cut.text.append(kept).append("\n");
    }
    return cut;
}

// Both spellings are read, and a value that does not parse leaves the earlier one standing:
// "--passes 40 --passes=60" gives 60.
std::uint64_t passes_option(const std::vector<std::string>& options) {
    std::uint64_t passes = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::string_view value;
        if (options[i] == "--passes" && i + 1 < options.size()) {
            value = options[++i];
        } else if (options[i].starts_with("--passes=")) {
            value = std::string_view(options[i]).substr(9);
        } else {
            continue;
        }
        std::uint64_t n = 0;
        if (parse_decimal(value, 0, MAX_PASSES, n)) passes = n;
    }
    return passes;
}
