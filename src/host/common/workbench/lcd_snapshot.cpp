#include "host/common/workbench/lcd_snapshot.h"

#include <filesystem>

#include "host/common/os/os.h"
#include "host/common/files/png_writer.h"

std::string snapshot_name(std::time_t t) {
    std::tm local{};
    os_local_time(t, local);
    char name[64];
    std::strftime(name, sizeof name, "hr7413-%Y%m%d-%H%M%S.png", &local);
    return name;
}

std::string save_lcd_snapshot(std::string_view state, std::string& error) {
    const std::string base = snapshot_name(std::time(nullptr));
    std::string path = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(path, ec) && n < 1000; ++n) {
        path = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
    }
    if (!png_save_host_bitmap(path, error, state)) return {};
    return std::filesystem::absolute(path, ec).string();
}
