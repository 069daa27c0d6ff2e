// User text inside an error line: whatever a user typed or a file held is shown escaped (no
// control character or stray byte reaches the terminal, no line break splits the message)
// and cut with an ellipsis when long, so that every error stays one readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How much of a word (an option, a value, a token) and of a path an error line shows.
inline constexpr std::size_t WORD_SHOWN = 40;
inline constexpr std::size_t PATH_SHOWN = 200;

// text with \n, \r, \t and \xNN for control characters, bytes that are not UTF-8 and the
// invisible code points that reorder or break lines; cut to at most limit bytes of that, with
// "..." after the cut.
std::string printable(std::string_view text, std::size_t limit = WORD_SHOWN);

// printable(text) between single quotes.
std::string quoted(std::string_view text, std::size_t limit = WORD_SHOWN);

// A path between single quotes; a long one keeps its start and its end (the file name) with
// "..." between them.
std::string quoted_path(std::string_view path);

// "hr7413-sim: " + message + a line break, with anything left in message that would break the
// line or steer the terminal escaped.
std::string error_line(std::string_view message);
