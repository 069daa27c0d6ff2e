#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/common/os/os.h"

namespace {

bool usable(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// The program is a GUI one, which a command prompt starts without its console: a stream that
// was not redirected goes to the console of the prompt, when there is one.
void attach_parent_console() {
    const bool out = usable(STD_OUTPUT_HANDLE);
    const bool err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

// The C runtime would write "\r\n" for every "\n"; the two lines of standard output and the
// usage texts are meant to be the same bytes as on every other system.
void os_binary_stdio() {
    attach_parent_console();
    // A GUI program's C runtime buffers standard error like a file: each message is to reach
    // its reader when it is written.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool os_local_time(std::time_t t, std::tm& local) {
    return localtime_s(&local, &t) == 0;
}
