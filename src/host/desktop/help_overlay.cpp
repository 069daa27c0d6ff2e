/*
 * Builds the key list as plain text from key_bindings and host_keys, then paints it a line at a
 * time into the window's pixels. The device buttons come first, one line each with all their keys,
 * and the host keys follow, grouped by summary. The button hints are picked from the same
 * bindings, so they follow the key map too.
 */
#include "host/desktop/help_overlay.h"

#include <algorithm>
#include <string_view>

#include "host/common/options/command_line.h"
#include "host/desktop/host_text.h"
#include "host/desktop/keymap.h"

namespace {

constexpr std::uint32_t OVERLAY_BACKGROUND = 0x1C2430;
constexpr std::uint32_t OVERLAY_TITLE = 0xFFE060;
constexpr std::uint32_t OVERLAY_TEXT = 0xF0F0F0;
constexpr int OVERLAY_MARGIN = 8;
constexpr int BUTTON_COLUMN = 3;  // "<< " and the like
constexpr int KEYS_COLUMN = 22;
constexpr std::string_view TITLE_LINE = "Keys  (any key or click closes this list)";
constexpr std::string_view KEYPAD = "Keypad ";
// The hint cell is one button wide.
constexpr std::size_t HINT_CHARS = BUTTON_SIZE / HOST_CHAR_WIDTH;

// "Keypad +" is "KP+" here: the overlay has 58 columns for everything.
std::string short_label(std::string_view label) {
    if (label.starts_with(KEYPAD)) return "KP" + std::string(label.substr(KEYPAD.size()));
    return std::string(label);
}

std::string padded(std::string text, std::size_t width) {
    // At least one space follows the text even when it fills the column: 19 characters in a width
    // of 19 become 20, pushing the next column right instead of touching it.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

}  // namespace

std::vector<std::string> help_overlay_lines() {
    // Sixteen lines fill the window: the title, the buttons and the host's keys, no gaps.
    std::vector<std::string> lines{std::string(TITLE_LINE)};
    for (const KeyCode button : {KEY_P, KEY_M, KEY_PLUS, KEY_MINUS, KEY_LEFT, KEY_RIGHT}) {
        std::string keys;
        for (const KeyBinding& b : key_bindings) {
            if (b.key == button) keys.append(keys.empty() ? "" : " ").append(short_label(b.label));
        }
        lines.push_back(padded(std::string(button_caption(button)), BUTTON_COLUMN) +
                        padded(keys, KEYS_COLUMN - BUTTON_COLUMN) +
                        std::string(button_does(button)));
    }
    // Keys with the same summary (the same action, or a pair such as save and load) share a
    // line, in the table's order.
    for (std::size_t i = 0; i < host_keys.size(); ++i) {
        const HostKey& k = host_keys[i];
        // The string_view makes this compare the characters; two const char* would compare
        // addresses.
        const auto same = [&k](const HostKey& other) {
            return std::string_view(other.summary) == k.summary;
        };
        bool seen = false;
        // A summary met earlier already has its line. If entries 3 and 5 share one, the line made
        // at 3 lists both labels and 5 is skipped.
        for (std::size_t j = 0; j < i; ++j) seen = seen || same(host_keys[j]);
        if (seen) continue;
        std::string keys;
        for (const HostKey& other : host_keys) {
            if (same(other)) keys.append(keys.empty() ? "" : " ").append(other.label);
        }
        lines.push_back(std::string(BUTTON_COLUMN, ' ') +
                        padded(keys, KEYS_COLUMN - BUTTON_COLUMN) + k.summary);
    }
    return lines;
}

void render_help_overlay(WindowPixels& pixels) {
    pixels.fill(OVERLAY_BACKGROUND);
    // Line n starts at 4 + 14 * n, so sixteen lines end at 228. draw_host_text does not clip, so
    // check an added line against WINDOW_HEIGHT.
    int y = OVERLAY_MARGIN / 2;
    bool title = true;
    for (const std::string& line : help_overlay_lines()) {
        draw_host_text(pixels.data(), WINDOW_WIDTH, OVERLAY_MARGIN, y, line,
                       title ? OVERLAY_TITLE : OVERLAY_TEXT);
        title = false;
        y += HOST_CHAR_HEIGHT;
    }
}

std::vector<std::string> button_hint_labels(KeyCode key) {
    std::vector<std::string> labels;
    for (const KeyBinding& b : key_bindings) {
        const std::string_view label = b.label;
        // A label that is too long is passed over without using up one of the two places, so a
        // later, shorter one can still be taken.
        if (b.key == key && label.size() <= HINT_CHARS && labels.size() < 2) {
            labels.emplace_back(label);
        }
    }
    return labels;
}
