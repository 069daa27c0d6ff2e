#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "host/common/os/os.h"

// The C runtime would write "\r\n" for every "\n"; the two lines of standard output and the
// usage texts are meant to be the same bytes as on every other system.
void os_binary_stdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool os_local_time(std::time_t t, std::tm& local) {
    return localtime_s(&local, &t) == 0;
}
