/*
 * Runs a child process through CreateProcessW and waits for it, after building the single command
 * line that Windows passes instead of an argument array. Strings come in as UTF-8 and are widened
 * for the system calls. It also finds the running executable's path and makes a temporary folder
 * named after the process id and the tick count.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/common/os/path_win32.h"
#include "host/runner/check_process.h"

namespace {

// One argument as the C runtime's command line parser reads it back: quoted when it holds a
// blank or a quote, backslashes doubled before a quote.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An empty argument must take the quoted path as well: written as nothing, it would vanish
    // from the child's argument list.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == arg.npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The run of backslashes is written once the next character is known. Before a quote, n
        // become 2n + 1, the last one escaping the quote: one backslash and a quote give three
        // backslashes and a quote. Before other characters they stay as they are.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; a single one would escape
    // that quote and run into the next argument.
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

}  // namespace

std::string own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A length equal to the buffer size means the path was cut, so the buffer doubles and the
        // call is repeated.
        if (n < path.size()) {
            path.resize(n);
            return wide_to_utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

ProcessEnd run_process(const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder, const std::string& err_path) {
    ProcessEnd end;
    std::wstring line;
    append_argument(line, utf8_to_wide(program));
    for (const std::string& a : args) append_argument(line, utf8_to_wide(a));
    // The child can use the two handles as its standard streams only if they are inheritable.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileW(utf8_to_wide(err_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                             0, nullptr);
    if (err == INVALID_HANDLE_VALUE || nul == INVALID_HANDLE_VALUE) {
        end.error = "cannot open " + err_path + ": " + std::strerror(errno_of(GetLastError()));
        if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        return end;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = nul;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer of line.
    const BOOL ok = CreateProcessW(utf8_to_wide(program).c_str(), line.data(), nullptr, nullptr,
                                   TRUE, CREATE_NO_WINDOW, nullptr,
                                   utf8_to_wide(folder).c_str(), &startup, &process);
    // Read before the handles are closed, since CloseHandle can replace the last error.
    const DWORD why = GetLastError();
    CloseHandle(err);
    CloseHandle(nul);
    if (!ok) {
        end.error = "cannot start " + program + ": " + std::strerror(errno_of(why));
        return end;
    }
    end.started = true;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    end.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return end;
}

std::string make_scratch_folder(std::string& error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (unsigned attempt = 0; !ec && attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            base / ("hr7413-check-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(GetTickCount64() + attempt));
        // False without an error means that the name exists, and the next attempt uses a tick
        // count one higher. An error ends the loop.
        if (std::filesystem::create_directory(folder, ec)) return folder.string();
    }
    error = "cannot make a temporary folder: " + (ec ? ec.message() : "all names taken");
    return {};
}
