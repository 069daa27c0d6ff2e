// Whole-or-nothing output files on Windows: MoveFileExW replaces an existing file, a failed
// write leaves the old one as it was, devices are written directly, and no temporary file
// stays behind.
#include "host/common/files/output_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder of its own, emptied and made before it and removed after it, so
// a listing shows exactly what the writer left there. Tests seed files with a plain ofstream,
// write through write_file_atomically or an OutputFile, then compare the bytes with read() and the
// names with entries().
class OutputFileTest : public testing::Test {
   protected:
    void SetUp() override {
        // The process id keeps runs at the same time apart, the test name keeps the tests of one
        // run apart.
        dir_ = fs::temp_directory_path() /
               ("hr7413-out-" + std::to_string(GetCurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    // Sorted because directory_iterator gives no fixed order, and the tests compare with literal
    // lists.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Binary, so line ends come back untranslated; a file that cannot be opened reads as an empty
    // string.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
};

TEST_F(OutputFileTest, ReplacesAnExistingFileWithExactlyTheBytesWritten) {
    const std::string path = file("out.bin");
    // The unnamed stream closes at the end of the statement, so no handle is open at the
    // replacement. With 33 old bytes against 13 new ones, an overwrite in place without truncation
    // would leave a tail.
    std::ofstream(path, std::ios::binary) << "old contents, longer than the new";
    // The space ends the hex escape: a "b" straight after \x1a would be read as another hex digit.
    const std::string data = "new\n\r\n\x1a bytes";  // no newline translation, no end-of-file mark
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, data.data(), data.size(), error)) << error;
    EXPECT_EQ(read(path), data);
    EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
}

TEST_F(OutputFileTest, UncommittedWritesLeaveTheOldFileAndNoTemporary) {
    const std::string path = file("keep.txt");
    std::ofstream(path, std::ios::binary) << "kept";
    {
        // The inner block destroys out without a commit before the checks below run.
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(path, error)) << error;
        std::fputs("half a file", out.stream());
        EXPECT_EQ(entries().size(), 2u) << "the temporary file sits next to the target";
    }
    EXPECT_EQ(read(path), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.txt"});
}

TEST_F(OutputFileTest, AFolderOrAMissingFolderIsRefusedInOneLine) {
    std::string error;
    OutputFile out;
    EXPECT_FALSE(out.open(dir_.string(), error));
    EXPECT_NE(error.find("cannot write '"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Emptied so that the next check sees only the second refusal's text.
    error.clear();
    EXPECT_FALSE(out.open(file("no-such-folder\\x.png"), error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(OutputFileTest, TheNullDeviceIsWrittenDirectly) {
    std::string error;
    ASSERT_TRUE(write_file_atomically("NUL", "x", 1, error)) << error;
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

// What a killed run left in a folder goes at the next open there once it is stale: a process
// id that no process has (ids are multiples of four) and a file that has stood for minutes.
TEST_F(OutputFileTest, StaleTemporariesOfGoneProcessesAreSweptAtOpen) {
    // Returns nothing, as ASSERT_NE needs of the function it stands in.
    const auto make = [this](const std::string& name, bool old) {
        std::ofstream(file(name), std::ios::binary) << "left";
        if (!old) return;
        const HANDLE h = CreateFileW(fs::path(file(name)).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                                     0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // A FILETIME is two 32-bit halves; the union joins them so that the subtraction borrows
        // across.
        ULARGE_INTEGER t{};
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        // FILETIME counts 100 ns steps, 10,000,000 a second.
        t.QuadPart -= 120ull * 10'000'000;  // two minutes
        const FILETIME then{t.LowPart, t.HighPart};
        // Only the last-write time moves; the null pointers leave creation and access times alone.
        SetFileTime(h, nullptr, nullptr, &then);
        CloseHandle(h);
    };
    // 4294967291 leaves 3 when divided by four, so no running process can have it.
    make(".out.bin.tmp-4294967291-0", true);
    make(".out.bin.old-4294967291-3", true);
    make(".out.bin.tmp-4294967291-1", false);  // too recent
    make("out.bin.tmp-4294967291-2", true);    // not hidden
    std::string error;
    ASSERT_TRUE(write_file_atomically(file("out.bin"), "new", 3, error)) << error;
    EXPECT_EQ(entries(), (std::vector<std::string>{".out.bin.tmp-4294967291-1", "out.bin",
                                                   "out.bin.tmp-4294967291-2"}));
}

}  // namespace
