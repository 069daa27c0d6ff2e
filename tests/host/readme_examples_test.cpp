// The documentation's commands run as written: every headless example in README.md and the
// pages of docs/ is a row of the table below, run through the shell exactly as the page spells
// it (with the built hr7413-sim on PATH, in a scratch folder), and the claim printed beside it
// holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_text.h"
#include "host/runner_support.h"

namespace {

const std::filesystem::path REPO = std::filesystem::path(HR7413_GOLDEN_DIR) / ".." / "..";

// One command of a code block, continuation lines joined, and the comment lines that come
// straight after it (what it prints, where the page shows that).
struct ReadmeCommand {
    std::string page;  // README.md or docs/NAME.md
    std::string text;
    std::vector<std::string> comments;
};

// The pages the examples are in: the README and every page of docs/.
std::vector<std::string> documentation_pages() {
    std::vector<std::string> pages{"README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(REPO / "docs")) {
        if (entry.path().extension() == ".md") {
            pages.push_back("docs/" + entry.path().filename().string());
        }
    }
    std::sort(pages.begin() + 1, pages.end());
    return pages;
}

// The indented code blocks of every page, command by command, page after page.
std::vector<ReadmeCommand> readme_commands() {
    std::vector<ReadmeCommand> commands;
    for (const std::string& page : documentation_pages()) {
        std::ifstream in(REPO / page);
        std::string line;
        bool continued = false;
        bool in_page = false;  // a comment line belongs to a command of this page only
        while (std::getline(in, line)) {
            if (!line.starts_with("    ")) {
                continued = false;
                continue;
            }
            std::string text = line.substr(line.find_first_not_of(' '));
            if (continued) {
                commands.back().text += " " + text;
            } else if (text.starts_with("# ") && in_page) {
                commands.back().comments.push_back(text.substr(2));
                continue;
            } else {
                commands.push_back({page, text, {}});
                in_page = true;
            }
            continued = !commands.back().text.empty() && commands.back().text.back() == '\\';
            if (continued) commands.back().text.pop_back();
            while (commands.back().text.ends_with(' ')) commands.back().text.pop_back();
        }
    }
    return commands;
}

// A headless example as opposed to a synopsis line ("[--keys SCRIPT]").
bool is_example(const std::string& command) {
    return command.starts_with("hr7413-sim --headless ") &&
           command.find(" [--") == std::string::npos;
}

struct Example {
    const char* command;      // as the page writes it, continuation lines joined
    const char* picture;      // the repository picture it writes, compared pixel for pixel
    const char* measurement;  // the measurement number and unit drawn, from the state chunk
};

// The claims beside each example: the picture above it is what the command writes, and the
// text says what the measurement reads.
constexpr Example EXAMPLES[] = {
    {"hr7413-sim --headless --passes 37 --clock 1700000000 --screenshot frame.png",
     "tests/golden/pass-37.png", nullptr},
    {"hr7413-sim --headless --keys \"RIGHT PLUS 3 P 12\" --lcd-dump lcd.bin", nullptr, nullptr},
    {"hr7413-sim --headless --signal square:period=200,min=500,max=3500 --keys \"RIGHT P 12\" "
     "--state-json state.json",
     nullptr, nullptr},
    {"hr7413-sim --headless --clock 1700000000 --signal sine:period=80,min=500,max=3500 "
     "--keys \"RIGHT P 12\" --screenshot docs/signal-sine.png",
     "docs/signal-sine.png", " 625 Hz"},
    {"hr7413-sim --headless --clock 1700000000 --signal square:period=100,duty=25,min=500,"
     "max=3500 --keys \"RIGHT PLUS PLUS P 12\" --screenshot docs/signal-square.png",
     "docs/signal-square.png", " 25.0% "},
    {"hr7413-sim --headless --clock 1700000000 --signal noise:seed=7,min=1200,max=2800 "
     "--keys \"RIGHT PLUS PLUS PLUS P 12\" --screenshot docs/signal-noise.png",
     "docs/signal-noise.png", nullptr},
    {"hr7413-sim --headless --clock 1700000000 --signal file:docs/signal-ringing.txt "
     "--keys \"RIGHT PLUS PLUS PLUS P 12\" --screenshot docs/signal-ringing.png",
     "docs/signal-ringing.png", nullptr},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1k,vpp=2 "
     "--keys \"RIGHT P 12\" --screenshot docs/probe-sine-500us.png",
     "docs/probe-sine-500us.png", " 1.00KC"},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1k,vpp=2 "
     "--keys \"LEFT MINUS 10 RIGHT RIGHT P 12\" --screenshot docs/probe-sine-200us.png",
     "docs/probe-sine-200us.png", " 1.00KC"},
    {"hr7413-sim --headless --clock 1700000000 --probe square:freq=1k,vpp=2 "
     "--keys \"LEFT LEFT MINUS MINUS MINUS MINUS 10 RIGHT RIGHT RIGHT PLUS PLUS PLUS P 12\" "
     "--screenshot docs/probe-square-clipped.png",
     "docs/probe-square-clipped.png", " 1.09V "},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1.1k,vpp=2,noise=50m "
     "--keys \"20\" --screenshot docs/probe-noisy-auto-1.png",
     "docs/probe-noisy-auto-1.png", nullptr},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1.1k,vpp=2,noise=50m "
     "--keys \"21\" --screenshot docs/probe-noisy-auto-2.png",
     "docs/probe-noisy-auto-2.png", nullptr},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1.1k,vpp=2,noise=50m "
     "--keys \"LEFT LEFT LEFT PLUS PLUS PLUS 10 RIGHT RIGHT RIGHT 20\" "
     "--screenshot docs/probe-noisy-none-1.png",
     "docs/probe-noisy-none-1.png", nullptr},
    {"hr7413-sim --headless --clock 1700000000 --probe sine:freq=1.1k,vpp=2,noise=50m "
     "--keys \"LEFT LEFT LEFT PLUS PLUS PLUS 10 RIGHT RIGHT RIGHT 21\" "
     "--screenshot docs/probe-noisy-none-2.png",
     "docs/probe-noisy-none-2.png", nullptr},
    {"hr7413-sim --headless --keys \"LEFT LEFT PLUS 40\" --save-state setup.state", nullptr,
     nullptr},
    {"hr7413-sim --headless --quiet --keys \"LEFT PLUS 20\" --screenshot a.png --embed-state && "
     "hr7413-sim --headless --load-state a.png --keys \"P 12\" --lcd-dump b.bin",
     nullptr, nullptr},
};

struct ShellResult {
    int status = -1;
    std::string out;
};

// Runs a command line through /bin/sh in dir, with the built hr7413-sim first on PATH.
ShellResult shell(const std::string& command, const std::filesystem::path& dir) {
    const std::string bin = std::filesystem::path(HR7413_SIM).parent_path().string();
    const std::string line = "cd '" + dir.string() + "' && PATH='" + bin + "':\"$PATH\" " +
                             "sh -c '" +
                             [&] {
                                 std::string quoted;
                                 for (const char c : command) {
                                     quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                                 }
                                 return quoted;
                             }() +
                             "'";
    ShellResult r;
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string measurement_drawn(const std::string& png) {
    const std::string state = png_chunk_text(png, "hr7413:state");
    const auto at = state.find("\"measurement\": {");
    if (at == std::string::npos) return {};
    const auto field = [&](const char* key) {
        const auto k = state.find(std::string("\"") + key + "\": \"", at);
        if (k == std::string::npos) return std::string();
        const auto start = k + std::string(key).size() + 5;
        return state.substr(start, state.find('"', start) - start);
    };
    return field("number") + field("unit");
}

// The anchors a page's headings give, as the renderers make them: lower case, punctuation
// dropped, blanks as hyphens.
std::vector<std::string> heading_anchors(const std::filesystem::path& page) {
    std::ifstream in(page);
    std::vector<std::string> anchors;
    std::string line;
    while (std::getline(in, line)) {
        const auto hashes = line.find_first_not_of('#');
        if (hashes == 0 || hashes == std::string::npos || line[hashes] != ' ') continue;
        std::string anchor;
        for (const char c : line.substr(hashes + 1)) {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) != 0 || c == '-' || c == '_') {
                anchor.push_back(static_cast<char>(std::tolower(u)));
            } else if (c == ' ') {
                anchor.push_back('-');
            }
        }
        anchors.push_back(anchor);
    }
    return anchors;
}

// The pages link each other and their pictures by relative paths: each must reach a file, and
// a #fragment one of that file's headings.
TEST(ReadmeLinks, EveryRelativeLinkReachesItsFileAndHeading) {
    int links = 0;
    for (const std::string& page : documentation_pages()) {
        std::ifstream in(REPO / page);
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        for (auto at = body.find("]("); at != std::string::npos; at = body.find("](", at + 2)) {
            const auto end = body.find(')', at);
            ASSERT_NE(end, std::string::npos) << page;
            const std::string link = body.substr(at + 2, end - at - 2);
            if (link.starts_with("http://") || link.starts_with("https://")) continue;
            ++links;
            const auto hash = link.find('#');
            const std::string file = link.substr(0, hash);
            const std::filesystem::path target =
                file.empty() ? REPO / page : (REPO / page).parent_path() / file;
            EXPECT_TRUE(std::filesystem::exists(target)) << page << " links to " << link;
            if (hash == std::string::npos || !std::filesystem::exists(target)) continue;
            const std::vector<std::string> anchors = heading_anchors(target);
            EXPECT_NE(std::find(anchors.begin(), anchors.end(), link.substr(hash + 1)),
                      anchors.end())
                << page << " links to " << link << ", a heading its page does not have";
        }
    }
    EXPECT_GT(links, 0);
}

TEST(ReadmeExamples, EveryHeadlessExampleHasItsCheck) {
    const std::vector<ReadmeCommand> commands = readme_commands();
    bool in_readme = false;
    for (const ReadmeCommand& c : commands) {
        if (!is_example(c.text)) continue;
        in_readme = in_readme || c.page == "README.md";
        bool listed = false;
        for (const Example& e : EXAMPLES) listed = listed || c.text == e.command;
        EXPECT_TRUE(listed) << c.page << " example without a row in EXAMPLES: " << c.text;
    }
    EXPECT_TRUE(in_readme) << "no headless example found in README.md";
    for (const Example& e : EXAMPLES) {
        bool found = false;
        for (const ReadmeCommand& c : commands) found = found || c.text == e.command;
        EXPECT_TRUE(found) << "no longer in README.md or docs/: " << e.command;
    }
}

TEST(ReadmeExamples, EachRunsAsWrittenAndDoesWhatTheTextSays) {
    const std::vector<ReadmeCommand> commands = readme_commands();
    for (const Example& e : EXAMPLES) {
        SCOPED_TRACE(e.command);
        const ScratchDir dir;
        std::filesystem::create_directory(dir.path() / "docs");
        std::filesystem::copy_file(REPO / "docs" / "signal-ringing.txt",
                                   dir.path() / "docs" / "signal-ringing.txt");
        const ShellResult r = shell(e.command, dir.path());
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Start ... \nend.\n");
        // Every example ends with the file it writes.
        const std::string written =
            dir.file(std::string(e.command).substr(std::string(e.command).rfind(' ') + 1));
        ASSERT_TRUE(std::filesystem::is_regular_file(written)) << written;
        if (written.ends_with(".bin")) {
            EXPECT_EQ(std::filesystem::file_size(written), 153600u);
        }
        if (e.picture != nullptr) {
            const auto got = read_png(written);
            const auto want = read_png((REPO / e.picture).string());
            ASSERT_TRUE(got.has_value() && want.has_value()) << written;
            EXPECT_TRUE(got->px == want->px) << written << " differs from " << e.picture;
            if (e.measurement != nullptr) {
                EXPECT_EQ(measurement_drawn(written), e.measurement);
            }
        }
        // A command a page follows with a shell line and the output it shows.
        for (std::size_t i = 0; i + 1 < commands.size(); ++i) {
            if (commands[i].text != e.command) continue;
            const ReadmeCommand& next = commands[i + 1];
            if (next.page != commands[i].page) continue;
            if (is_example(next.text) || next.comments.empty()) continue;
            const ShellResult shown = shell(next.text, dir.path());
            std::string expected;
            for (const std::string& line : next.comments) expected += line + "\n";
            EXPECT_EQ(shown.out, expected) << next.text;
        }
    }
}

}  // namespace
