#include "host/common/text/error_text.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view ELLIPSIS = "...";
constexpr std::string_view PROGRAM_PREFIX = "hr7413-sim: ";

// The length of the valid UTF-8 sequence at the start of text, or 0.
std::size_t utf8_length(std::string_view text, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

// Code points a terminal shows as nothing but that move or reorder the text around them: the
// C1 controls, the line and paragraph separators and the bidirectional overrides.
constexpr bool invisible(char32_t code) {
    return (code >= 0x80 && code <= 0x9F) || (code >= 0x200E && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0xFEFF;
}

void append_hex(std::string& out, unsigned char byte) {
    constexpr std::string_view DIGITS = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
}

// The shown form of the character at the start of text; how many bytes it took in used.
std::string shown_unit(std::string_view text, std::size_t& used) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    std::string unit;
    used = 1;
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    char32_t code = 0;
    if (const std::size_t length = utf8_length(text, code); length != 0) {
        used = length;
        if (!invisible(code)) return std::string(text.substr(0, length));
        for (std::size_t i = 0; i < length; ++i) {
            append_hex(unit, static_cast<unsigned char>(text[i]));
        }
        return unit;
    }
    append_hex(unit, c);
    return unit;
}

// Appends the shown form of text while it fits in limit bytes; the bytes of text taken.
std::size_t append_shown(std::string& out, std::string_view text, std::size_t limit) {
    std::size_t taken = 0;
    std::size_t size = 0;
    while (taken < text.size()) {
        std::size_t used = 0;
        const std::string unit = shown_unit(text.substr(taken), used);
        if (size + unit.size() > limit) break;
        out += unit;
        size += unit.size();
        taken += used;
    }
    return taken;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
    std::string out;
    if (append_shown(out, text, limit) == text.size()) return out;
    // Cut: the ellipsis takes its place within the limit.
    out.clear();
    append_shown(out, text, limit > ELLIPSIS.size() ? limit - ELLIPSIS.size() : 0);
    out += ELLIPSIS;
    return out;
}

// Appended piece by piece: g++ 12 warns falsely on "literal" + std::string.
std::string in_quotes(std::string_view inner) {
    std::string out(1, '\'');
    out.append(inner);
    out.push_back('\'');
    return out;
}

std::string quoted(std::string_view text, std::size_t limit) {
    return in_quotes(printable(text, limit));
}

std::string quoted_path(std::string_view path) {
    std::string whole;
    if (append_shown(whole, path, PATH_SHOWN) == path.size()) return in_quotes(whole);
    // The end is shown from the last character boundary that fits in half the room.
    const std::size_t half = (PATH_SHOWN - ELLIPSIS.size()) / 2;
    std::string head;
    append_shown(head, path, half);
    std::size_t start = path.size() > half ? path.size() - half : 0;
    std::string tail;
    while (start < path.size()) {
        // Never from the middle of a character.
        if ((static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) {
            ++start;
            continue;
        }
        tail.clear();
        if (append_shown(tail, path.substr(start), half) == path.size() - start) break;
        ++start;
    }
    head.append(ELLIPSIS).append(tail);
    return in_quotes(head);
}

std::string error_line(std::string_view message) {
    std::string line(PROGRAM_PREFIX);
    append_shown(line, message, message.size() * 4);
    line += '\n';
    return line;
}
