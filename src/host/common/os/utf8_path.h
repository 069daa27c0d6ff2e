// Paths kept as UTF-8 strings inside the hosts, as std::filesystem paths and back: on Windows
// a plain std::string is read in the ANSI code page, and a folder whose name lies outside it
// (a user's own, under %APPDATA%) would be another folder or none.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path utf8_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
