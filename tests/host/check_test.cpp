// hr7413-sim check: a folder of cases run against their pictures and state members, the
// failures a bad case makes, the report and JUnit results, the updates, and the A/B run
// against another build with the pass where the two part.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/runner/check_case.h"
#include "host/runner/check_json.h"
#include "host/runner_support.h"

namespace {

namespace fs = std::filesystem;

const std::string GOLDEN = HR7413_GOLDEN_DIR;

// Makes the parent folders first, so a name such as "sub/wrong.keys" works in an empty scratch
// folder. An existing file is replaced. The unnamed stream closes at the end of its statement, so
// the text is in the file before a simulator run reads it.
void write_text(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Unlike write_text this never replaces a file: copy_file throws when the target exists, so a test
// can copy to each name only once.
void copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to);
}

// A case that passes: a golden one, copied.
void passing_case(const ScratchDir& dir, const std::string& name) {
    // A case is the files that share a stem: NAME.keys is the script, NAME.png the expected
    // picture, and NAME.json, where a test adds one, the expected state members.
    copy(GOLDEN + "/hold-measure.keys", dir.file(name + ".keys"));
    copy(GOLDEN + "/hold-measure.png", dir.file(name + ".png"));
}

// The start-up screen against the frame after 37 passes: the trace differs.
void mismatched_case(const ScratchDir& dir, const std::string& name) {
    // The script holds an options line and no keys, so no key or wait moves the device on from its
    // start.
    write_text(dir.file(name + ".keys"), "# options: --clock 1700000000\n");
    copy(GOLDEN + "/pass-37.png", dir.file(name + ".png"));
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != text.npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Ten cases in one folder, nine of them bad in different ways. The good one shows that a bad
// neighbour doesn't stop the run, and sub/wrong that cases in subfolders are found and named by
// their relative path.
TEST(Check, EveryBadCaseIsAFailedCaseWithItsOneLineErrorAndTheRunGoesOn) {
    const ScratchDir dir;
    passing_case(dir, "good");
    mismatched_case(dir, "sub/wrong");
    write_text(dir.file("bad-key.keys"), "RIGHT FOO\n");
    write_text(dir.file("bad-option.keys"), "# options: --bogus 3\nP\n");
    write_text(dir.file("bad-value.keys"), "# options: --battery 9\nP\n");
    write_text(dir.file("own-output.keys"), "# options: --screenshot x.png\nP\n");
    write_text(dir.file("no-picture.keys"), "P 3\n");
    write_text(dir.file("junk-picture.keys"), "P\n");
    write_text(dir.file("junk-picture.png"), "not a picture");
    copy(GOLDEN + "/hold-measure.keys", dir.file("members.keys"));
    copy(GOLDEN + "/hold-measure.png", dir.file("members.png"));
    // The picture beside this file is the right one, so the state members alone make the case
    // fail. settings.vdiv agrees with the run and must not be listed, which leaves the two
    // differences in the expected line.
    write_text(dir.file("members.json"),
               R"({"settings": {"hold": 0, "vdiv": 4}, "readouts": {"vdiv": "1V/Div"}})");
    write_text(dir.file("bad-json.keys"), "P\n");
    copy(GOLDEN + "/pass-37.png", dir.file("bad-json.png"));
    // The object is never closed, and the failure expected below is about the JSON, not about the
    // picture.
    write_text(dir.file("bad-json.json"), "{\"settings\": ");

    const SimResult r = run_sim({"check", dir.path().string(), "-j", "3"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    // Entries that end in a newline pin the whole end of a line. The others stop where a pixel
    // count, a path or further wording follows, and bad-key is looked for in two pieces because a
    // path may stand between them.
    const struct {
        const char* line;
    } lines[] = {
        {"FAIL bad-json: bad-json.json is not a JSON object\n"},
        {"FAIL bad-key: "},
        {"bad-key.keys:1: unknown token 'FOO' in --keys"},
        {"FAIL bad-option: unknown option '--bogus'"},
        {"FAIL bad-value: bad number '9' for --battery (0..4)\n"},
        {"FAIL junk-picture: cannot read the picture "},
        {"FAIL members: 2 state members differ: settings.hold, readouts.vdiv\n"},
        {"FAIL no-picture: no expected picture no-picture.png (--record-new records it)\n"},
        {"FAIL own-output: own-output.keys:1: the options line may not give '--screenshot'"},
        {"FAIL sub/wrong: "},
        {"\n1 passed, 9 failed\n"},
    };
    for (const auto& l : lines) EXPECT_NE(r.out.find(l.line), std::string::npos) << l.line;
    EXPECT_EQ(count(r.out, "\n"), 10u) << r.out;  // one line a failure, and the summary
    // A plain check must not write expectations: the missing picture is still missing after the
    // run.
    EXPECT_FALSE(fs::exists(dir.file("no-picture.png")));
    // Cases run in parallel, the lines come in the cases' order all the same.
    EXPECT_EQ(run_sim({"check", dir.path().string(), "-j", "1"}).out, r.out);
}

TEST(Check, TheReportShowsEachFailureAsPicturesAndTheJUnitFileCountsThem) {
    const ScratchDir dir;
    passing_case(dir, "cases/good");
    mismatched_case(dir, "cases/wrong");
    copy(GOLDEN + "/hold-measure.keys", dir.file("cases/members.keys"));
    copy(GOLDEN + "/hold-measure.png", dir.file("cases/members.png"));
    write_text(dir.file("cases/members.json"), R"({"readouts": {"vdiv": "1V/Div"}})");
    const SimResult r = run_sim({"check", dir.file("cases"), "--report", dir.file("report"),
                                 "--junit", dir.file("results.xml")});
    ASSERT_EQ(r.status, 1) << r.err;
    const std::size_t at = r.out.find("FAIL wrong: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // "FAIL wrong: " is 12 characters long, so the number starts at at + 12; stoul stops at the
    // first character that is not a digit. The count is compared with the magenta pixels below.
    const std::size_t reported = std::stoul(r.out.substr(at + 12));

    // The difference: the actual frame dimmed, every pixel that differs from the expected
    // one in magenta, as many as the line says.
    std::vector<std::string> pictures;
    for (const auto& e : fs::directory_iterator(dir.file("report"))) {
        pictures.push_back(e.path().filename().string());
    }
    // Finds a picture of the wrong case by how its name ends, so the test doesn't depend on the
    // rest of the name. The names found are printed if one of the three pictures can't be read.
    const auto named = [&](const std::string& end) -> std::string {
        for (const std::string& p : pictures) {
            if (p.find("wrong") != p.npos && p.ends_with(end)) return dir.file("report/" + p);
        }
        return {};
    };
    const auto expected = read_png(named(".expected.png"));
    const auto actual = read_png(named(".actual.png"));
    const auto diff = read_png(named(".diff.png"));
    ASSERT_TRUE(expected && actual && diff) << ::testing::PrintToString(pictures);
    std::size_t magenta = 0;
    // px holds three bytes a pixel, red, green and blue, so i steps by 3 and i / 3 is the pixel's
    // number.
    for (std::size_t i = 0; i < diff->px.size(); i += 3) {
        const bool differs = expected->px[i] != actual->px[i] ||
                             expected->px[i + 1] != actual->px[i + 1] ||
                             expected->px[i + 2] != actual->px[i + 2];
        // Magenta can't be confused with the frame's own colours: an unchanged magenta pixel is
        // dimmed too, and its red 255 becomes 255 / 4 = 63.
        const bool m = diff->px[i] == 255 && diff->px[i + 1] == 0 && diff->px[i + 2] == 255;
        magenta += m;
        EXPECT_EQ(m, differs) << "pixel " << i / 3;
        if (!m) {
            EXPECT_EQ(diff->px[i], actual->px[i] / 4) << "pixel " << i / 3 << " not dimmed";
        }
    }
    // Without this, a report with no difference at all would pass the comparison with a reported
    // count of 0.
    EXPECT_GT(magenta, 0u);
    EXPECT_EQ(magenta, reported);

    const std::string html = read_text(dir.file("report/index.html"));
    // The members are shown with their JSON quotes escaped for HTML, expected before actual. The
    // two command pieces are what a reader needs to run the case again, and the passing case
    // appears by name only.
    const std::vector<std::string> parts = {
        "<h1>1 passed, 2 failed</h1>", "image-rendering: pixelated",
        "<td>readouts.vdiv</td><td>&quot;1V/Div&quot;</td><td>&quot;0.5V/Div&quot;",
        "hr7413-sim check " + dir.file("cases/wrong.keys"),
        "--keys @wrong.keys --screenshot wrong.actual.png", "<li>good</li>"};
    for (const std::string& part : parts) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // Every picture written to the report folder must be mentioned in the page. The folder listing
    // holds index.html as well, which need not name itself.
    for (const std::string& p : pictures) {
        if (p != "index.html") {
            EXPECT_NE(html.find(p), std::string::npos) << p;
        }
    }
    const std::string xml = read_text(dir.file("results.xml"));
    EXPECT_NE(xml.find("<testsuite name=\"hr7413-sim check\" tests=\"3\" failures=\"2\""),
              std::string::npos)
        << xml;
    // Passing cases get a testcase element too, so there are three of them for two failures.
    EXPECT_EQ(count(xml, "<testcase "), 3u);
    EXPECT_EQ(count(xml, "<failure message="), 2u);
    EXPECT_NE(xml.find("readouts.vdiv: expected &quot;1V/Div&quot;, got &quot;0.5V/Div&quot;"),
              std::string::npos);
}

// The steps build on each other in one folder: --update mends the failed cases, --record-new adds
// the missing picture, --update-all rewrites everything, and a plain check must then pass on the
// result.
TEST(Check, UpdatesRewriteFailedOrAllExpectationsAndNewCasesOnlyOnRequest) {
    const ScratchDir dir;
    passing_case(dir, "good");  // the golden picture: no state chunk, so a rewrite shows
    mismatched_case(dir, "wrong");
    copy(GOLDEN + "/hold-measure.keys", dir.file("members.keys"));
    // Both expectations of this case are wrong, the picture and the vdiv readout, so --update has
    // to rewrite both files for the later runs to pass.
    copy(GOLDEN + "/pass-37.png", dir.file("members.png"));
    write_text(dir.file("members.json"), R"({"readouts": {"vdiv": "1V/Div"}, "schema": 1})");
    write_text(dir.file("new.keys"), "P 3\n");
    const std::string good = read_text(dir.file("good.png"));
    const std::string folder = dir.path().string();

    SimResult r = run_sim({"check", folder, "--update"});
    // Updated cases count as passed, which gives good, members and wrong. The new case still fails
    // and keeps the status at 1, since --update doesn't record pictures that never existed.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out,
              "updated members\nFAIL new: no expected picture new.png (--record-new records it)\n"
              "updated wrong\n3 passed, 1 failed\n");
    EXPECT_EQ(read_text(dir.file("good.png")), good);
    // An update keeps to the members the expectation already gave: the readout takes its present
    // value, schema stays, and no other state member is added.
    EXPECT_EQ(read_text(dir.file("members.json")),
              "{\n  \"readouts\": {\"vdiv\": \"0.5V/Div\"},\n  \"schema\": 1\n}\n");
    EXPECT_FALSE(fs::exists(dir.file("new.png")));

    r = run_sim({"check", folder, "--record-new"});
    EXPECT_EQ(r.out, "recorded new\n4 passed, 0 failed\n");
    EXPECT_EQ(r.status, 0);
    // Kept to show that the --update-all run below writes the same bytes again for an unchanged
    // case.
    const std::string recorded = read_text(dir.file("new.png"));

    r = run_sim({"check", folder, "--update-all"});
    EXPECT_EQ(r.out, "4 passed, 0 failed\n");
    EXPECT_NE(read_text(dir.file("good.png")), good);  // rewritten, as the runner writes it now
    EXPECT_EQ(read_text(dir.file("new.png")), recorded);
    // new.keys has no options line, so its case ran on the check's own defaults. The same keys run
    // directly with this fixed clock must give the same PNG byte for byte.
    const ScratchDir shot;
    ASSERT_EQ(run_sim({"--headless", "--quiet", "--clock", "1700000000", "--keys", "P 3",
                       "--screenshot", shot.file("new.png")})
                  .status,
              0);
    EXPECT_EQ(recorded, read_text(shot.file("new.png"))) << "not the --screenshot picture";
    EXPECT_EQ(run_sim({"check", folder}).out, "4 passed, 0 failed\n");
}

TEST(Check, AgainstAnotherBuildFindsThePassWhereTheFramesPart) {
    const ScratchDir dir;
    // The other "build": this one with the calendar three seconds on, which the
    // free-running trigger follows.
    const std::string other = dir.file("other-build");
    // The wrapper passes its arguments on and adds its own --clock after them, so the later value
    // has to win over the one the case gives. exec makes the simulator's output and status those
    // of the script.
    write_text(other, std::string("#!/bin/sh\nexec ") + HR7413_SIM + " \"$@\" --clock 1700000003\n");
    ::chmod(other.c_str(), 0755);
    // The script lasts 18 passes, the total looked for below: six keys of one pass each, then
    // waits of 4 and 8. The --signal line takes none.
    write_text(dir.file("cases/free.keys"),
               "# options: --clock 1700000000\nLEFT LEFT LEFT PLUS PLUS PLUS 4\n"
               "--signal square:period=200,min=500,max=3500\n8\n");
    passing_case(dir, "cases/held");  // HOLD: no trace taken after the start-up's
    const SimResult r = run_sim({"check", dir.file("cases"), "--against", other});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string mark = "the frames part at pass ";
    const std::size_t at = r.out.find(mark);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::uint64_t parted = std::stoull(r.out.substr(at + mark.size()));
    EXPECT_NE(r.out.find(" of 18"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1 passed, 1 failed\n"), std::string::npos) << r.out;

    // The frames of the two, run directly, are the same one pass before and differ at it.
    const std::string cut_keys = dir.file("cut.keys");
    std::string at_cut_keys = "@";  // piece by piece: g++ 12 warns falsely on "@" + string
    at_cut_keys.append(cut_keys);
    // extra comes last, as the other build's wrapper gives it.
    const auto frame = [&](const std::vector<std::string>& extra, std::uint64_t passes) {
        const CutScript cut = cut_key_script(read_text(dir.file("cases/free.keys")), passes);
        write_text(cut_keys, cut.text);
        std::vector<std::string> args = {"--headless", "--quiet",   "--clock",
                                         "1700000000", "--keys",    at_cut_keys,
                                         "--passes",   std::to_string(passes - cut.used),
                                         "--lcd-dump", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_sim(args).out;
    };
    // parted is unsigned, so at 0 the parted - 1 below would wrap to a huge pass count.
    ASSERT_GT(parted, 0u);
    const std::vector<std::string> self = {};
    const std::vector<std::string> wrapped = {"--clock", "1700000003"};
    EXPECT_EQ(frame(self, parted - 1), frame(wrapped, parted - 1));
    EXPECT_NE(frame(self, parted), frame(wrapped, parted));

    // A build against itself: every case passes.
    EXPECT_EQ(run_sim({"check", dir.file("cases"), "--against", HR7413_SIM}).out,
              "2 passed, 0 failed\n");
}

TEST(Check, AKeyScriptCutAfterNPassesKeepsItsPowerOnAndTheKeysBeforeTheCut) {
    // Holds what a cut must treat specially: a --passes option that is dropped, a power-on signal
    // and clock, a CLOCK token that takes no pass, and a comment that is removed while the space
    // before it stays.
    const std::string text =
        "# options: --passes 5\n--signal square:period=200\n--clock 5\nP 10 CLOCK=7@1 RIGHT\n"
        "--signal noise # a change mid-script\n3 M\n";
    // For 14 passes, P takes 1, the wait 10 and RIGHT 1, which makes 12, so the wait of 3 is cut
    // to 2. At 11 the CLOCK token goes with the uncut RIGHT. At 100 the script ends first, and
    // used is its full 16.
    const struct {
        std::uint64_t passes;
        std::string cut;
        std::uint64_t used;
    } cases[] = {
        {0, "--signal square:period=200\n--clock 5\n", 0},
        {1, "--signal square:period=200\n--clock 5\nP\n", 1},
        {4, "--signal square:period=200\n--clock 5\nP 3\n", 4},
        {11, "--signal square:period=200\n--clock 5\nP 10\n", 11},
        {12, "--signal square:period=200\n--clock 5\nP 10 CLOCK=7@1 RIGHT\n", 12},
        {14,
         "--signal square:period=200\n--clock 5\nP 10 CLOCK=7@1 RIGHT\n--signal noise \n2\n",
         14},
        {100,
         "--signal square:period=200\n--clock 5\nP 10 CLOCK=7@1 RIGHT\n--signal noise \n3 M\n",
         16},
    };
    for (const auto& c : cases) {
        const CutScript cut = cut_key_script(text, c.passes);
        EXPECT_EQ(cut.text, c.cut) << c.passes;
        EXPECT_EQ(cut.used, c.used) << c.passes;
    }
    // The last --passes wins, whether its value is a separate argument or follows an equals sign.
    EXPECT_EQ(passes_option({"--passes", "7", "--clock", "3", "--passes=9"}), 9u);
}

TEST(Check, StateMembersAreComparedOnlyWhereTheExpectationGivesThem) {
    const auto doc = parse_json(
        R"({"settings": {"hold": 1, "vdiv": 4}, "trace": [1, 2, 3], "si": 0.0033, "name": "x"})");
    // Objects are compared member by member, so what an expectation leaves out is never reported.
    // Arrays are compared whole: [1, 2] is not accepted as the start of [1, 2, 3]. A value of
    // another type, or an object the state lacks, is one difference at its own path.
    const struct {
        const char* expected;
        std::vector<std::string> differ;  // path: expected / actual
    } cases[] = {
        {R"({"settings": {"hold": 1}})", {}},
        {R"({"settings": {"hold": 0, "vdiv": 4}})", {"settings.hold: 0 / 1"}},
        {R"({"trace": [1, 2]})", {"trace: [1, 2] / [1, 2, 3]"}},
        {R"({"si": 0.0033, "name": "y"})", {"name: \"y\" / \"x\""}},
        {R"({"settings": 4, "gone": {"a": 1}})",
         {"settings: 4 / {\"hold\": 1, \"vdiv\": 4}", "gone: {\"a\": 1} / (none)"}},
    };
    ASSERT_TRUE(doc.has_value());
    for (const auto& c : cases) {
        const auto expected = parse_json(c.expected);
        ASSERT_TRUE(expected.has_value()) << c.expected;
        std::vector<std::string> differ;
        for (const MemberDifference& d : state_differences(*expected, *doc)) {
            differ.push_back(d.path + ": " + d.expected + " / " + d.actual);
        }
        EXPECT_EQ(differ, c.differ) << c.expected;
    }
}

TEST(Check, ABadCommandLineOrFolderIsStatusTwoWithOneLine) {
    const ScratchDir dir;
    // With a case that passes in the folder, the refusals that name this folder come from the rest
    // of the command line.
    passing_case(dir, "good");
    fs::create_directories(dir.file("empty"));
    const std::string folder = dir.path().string();
    // Some rows join parts that are valid alone, such as --against with --update. The last row's
    // output folder doesn't exist, and the check must refuse rather than create it.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"check"}, "no folder of cases given"},
        {{"check", folder, "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"check", folder, "-j", "0"}, "bad number '0' for -j (1..1024)"},
        {{"check", folder, "--report"}, "--report needs a value"},
        {{"check", folder, "--update=1"}, "--update takes no value"},
        {{"check", folder, "--against", HR7413_SIM, "--update"}, "updates no expectations"},
        {{"check", folder, "--against", dir.file("nothing")}, "is not a file"},
        {{"check", dir.file("missing")}, "missing"},
        {{"check", dir.file("good.png")}, "is neither a folder nor a .keys file"},
        {{"check", dir.file("empty")}, "no cases (NAME.keys files) found"},
        {{"check", folder, "--junit", dir.file("no/such/folder/x.xml")}, "x.xml"},
    };
    for (const auto& c : cases) {
        const SimResult r = run_sim(c.args);
        EXPECT_TRUE(refused(r, c.says)) << ::testing::PrintToString(c.args) << r.err;
    }
    const SimResult help = run_sim({"check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: hr7413-sim check ")) << help.out;
}

}  // namespace
