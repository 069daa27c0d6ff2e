/*
 * Converts between ANSI, UTF-8 and UTF-16 strings and maps Win32 error codes to errno values. Both
 * widening functions go through one helper that takes the code page.
 */
#include "host/common/os/path_win32.h"

#include <cerrno>

namespace {

std::wstring widen(const std::string& text, UINT code_page) {
    // The conversion call treats a length of zero as an error, so empty text returns before it.
    if (text.empty()) return {};
    // The call without a buffer returns the length needed. As the size is passed rather than -1,
    // no terminator is counted and the string holds just the text.
    const int n =
        MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

}  // namespace

std::wstring ansi_to_wide(const std::string& text) {
    return widen(text, CP_ACP);
}

std::wstring utf8_to_wide(const std::string& text) {
    return widen(text, CP_UTF8);
}

std::string wide_to_utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        // Codes without a closer match read as a plain I/O error.
        default:
            return EIO;
    }
}
