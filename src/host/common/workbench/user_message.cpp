/*
 * Keeps one latest message with its time and a serial number behind a single mutex, so a post
 * replaces the one before it and readers poll for the text or for a change of the serial.
 */
#include "host/common/workbench/user_message.h"

#include <cstdio>
#include <mutex>

#include "host/common/text/error_text.h"

namespace {

std::mutex message_mutex;
std::string latest;
std::int64_t latest_at = 0;
std::uint64_t serial = 0;

}  // namespace

void user_message(std::string_view text, std::int64_t now_ms) {
    const std::string line = error_line(text);
    std::fputs(line.c_str(), stderr);
    const std::lock_guard<std::mutex> lock(message_mutex);
    // The status shows the line as standard error does, without the program's name.
    latest = line.substr(line.find(": ") + 2);
    if (!latest.empty() && latest.back() == '\n') latest.pop_back();
    latest_at = now_ms;
    ++serial;
}

std::string user_message_shown(std::int64_t now_ms) {
    const std::lock_guard<std::mutex> lock(message_mutex);
    // Posted at 1000, a message shows from 1000 to 4999; a time before the post also gives
    // nothing.
    if (serial == 0 || now_ms - latest_at >= USER_MESSAGE_SHOWN_MS || now_ms < latest_at) return {};
    return latest;
}

std::uint64_t user_message_serial() {
    const std::lock_guard<std::mutex> lock(message_mutex);
    return serial;
}

void user_message_reset() {
    const std::lock_guard<std::mutex> lock(message_mutex);
    latest.clear();
    latest_at = 0;
    serial = 0;
}
