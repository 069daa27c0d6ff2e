// Paths and error codes on Windows for the file code: main's argv holds paths in the ANSI
// code page; they are kept in UTF-8 inside and widened for every call, so no character is
// lost on the way.
#pragma once

#include <windows.h>

#include <string>

std::wstring ansi_to_wide(const std::string& text);
std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& wide);
// The errno value that stands for a Win32 error, for messages through std::strerror.
int errno_of(DWORD error);
