// The hidden names an output file is written under next to its target until it is put in
// place: "." + the target's name + ".tmp-PID-N" for the new contents and ".old-PID-N" for
// the old file kept while a set of files is renamed. The owner's process id in the name is
// how a later run tells a file that a killed run left from one a live run is writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view TEMP_TAG = "tmp";
inline constexpr std::string_view KEPT_TAG = "old";

// A file of this form is stale once its process is gone and it has not changed for this
// long: a run in another container or on another machine sharing the folder has a process
// id this one cannot see, and is left alone while it writes.
inline constexpr std::int64_t STALE_TEMP_SECONDS = 60;

// What follows the target's name: ".tmp-PID-N".
inline std::string temp_suffix(std::string_view tag, std::uint64_t pid, unsigned n) {
    std::string suffix(1, '.');
    suffix.append(tag).append(1, '-').append(std::to_string(pid));
    return suffix.append(1, '-').append(std::to_string(n));
}

// The process id in a name of this form, or 0 when the name is not one.
inline std::uint64_t temp_name_owner(std::string_view name) {
    const auto digits_before = [&name](std::size_t end, std::size_t& start) {
        start = end;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        return start < end && end - start <= 19;
    };
    std::size_t n_start = 0;
    std::size_t pid_start = 0;
    if (!digits_before(name.size(), n_start) || n_start == 0 || name[n_start - 1] != '-') return 0;
    if (!digits_before(n_start - 1, pid_start)) return 0;
    const auto tagged = [&](std::string_view tag) {
        const std::size_t at = pid_start - tag.size() - 2;  // ".TAG-", the target's name before
        return pid_start >= tag.size() + 4 && name[at] == '.' &&
               name.substr(at + 1, tag.size()) == tag && name[pid_start - 1] == '-';
    };
    if (name.front() != '.' || (!tagged(TEMP_TAG) && !tagged(KEPT_TAG))) return 0;
    std::uint64_t pid = 0;
    for (std::size_t i = pid_start; i < n_start - 1; ++i) {
        pid = pid * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return pid;
}
