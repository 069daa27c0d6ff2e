// The messages a host shows its user besides the LCD: saves, drops, recordings, errors. Each
// goes to standard error as one escaped line, as every error does, and is kept as the latest
// message for a few seconds so that a window can show it in its title or a status line, where
// a user started from a menu sees it. Thread-safe: the firmware thread, the host thread and a
// file loader all post here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How long a window shows a message after it was posted.
inline constexpr std::int64_t USER_MESSAGE_SHOWN_MS = 4000;

// Writes "hr7413-sim: " + text on standard error (escaped) and keeps text as the latest
// message, posted at now_ms (the host's steady clock in milliseconds).
void user_message(std::string_view text, std::int64_t now_ms);

// The latest message while it is younger than USER_MESSAGE_SHOWN_MS at now_ms, escaped to one
// line; empty when there is none to show.
std::string user_message_shown(std::int64_t now_ms);

// A counter that grows with every message, so that a host repaints its status only when it
// changed (or when the shown message has aged out).
std::uint64_t user_message_serial();

// Forgets the latest message (a new session, a test).
void user_message_reset();
