/*
 * Turns the local time into a file name, finds one not yet taken and has the PNG writer store the
 * screen there; a failed step returns an empty path.
 */
#include "host/common/workbench/lcd_snapshot.h"

#include <filesystem>

#include "host/common/os/os.h"
#include "host/common/files/png_writer.h"
#include "host/common/text/error_text.h"

std::string snapshot_name(std::time_t t) {
    std::tm local{};
    os_local_time(t, local);
    char name[64];
    std::strftime(name, sizeof name, "hr7413-%Y%m%d-%H%M%S.png", &local);
    return name;
}

std::string save_lcd_snapshot(std::string_view state, std::string& error,
                              const std::string& folder) {
    std::error_code ec;
    // An empty folder skips this, and the path below is then the bare name, relative to the
    // current folder.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot make the picture folder " + quoted_path(folder) + ": " + ec.message();
            return {};
        }
    }
    const std::string base =
        (std::filesystem::path(folder) / snapshot_name(std::time(nullptr))).string();
    std::string path = base;
    for (int n = 2; std::filesystem::exists(path, ec) && n < 1000; ++n) {
        // Cut from base, not from path, so suffixes do not pile up: x.png gives x-2.png, then
        // x-3.png.
        path = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
    }
    if (!png_save_host_bitmap(path, error, state)) return {};
    return std::filesystem::absolute(path, ec).string();
}
