#include "host/desktop/window_screen.h"

#include <SDL2/SDL.h>

#include <array>
#include <cstring>

#include "display/font.h"
#include "host/common/seam/host_screen.h"
#include "host/common/workbench/lcd_snapshot.h"
#include "host/common/workbench/window_layout.h"
#include "host/desktop/help_overlay.h"
#include "host/desktop/host_text.h"
#include "host/desktop/x11_window_name.h"

namespace {

// Panel colours: a light 3-D grey strip, buttons with a white top-left edge and a two-step
// shadow at the bottom-right that swap places while a button is held.
constexpr std::uint32_t PANEL_COLOUR = 0xE3E3E3;
constexpr std::uint32_t FACE_COLOUR = 0xF0F0F0;
constexpr std::uint32_t FACE_PRESSED_COLOUR = 0xD6D6D6;
constexpr std::uint32_t HIGHLIGHT_COLOUR = 0xFFFFFF;
constexpr std::uint32_t SHADOW_COLOUR = 0xA0A0A0;
constexpr std::uint32_t DARK_SHADOW_COLOUR = 0x696969;
constexpr std::uint32_t CAPTION_COLOUR = 0x000000;
constexpr std::uint32_t HINT_COLOUR = 0x505050;
// The hint sits in the empty centre cell of the cross, between << and >>.
constexpr int HINT_X = 372;
constexpr int HINT_Y = 100;
constexpr std::uint32_t STATUS_COLOUR = 0x202020;
constexpr int STATUS_MARGIN = 4;

struct WindowScreen {
    SDL_Window* window = nullptr;
    SDL_Surface* frame = nullptr;  // base as an SDL surface, XRGB8888 at scale 1
    int scale = 1;
    std::string title;
    std::string message;  // what the status line shows
    int pressed = -1;
    int hint = -1;                          // the button whose keys the centre cell names
    const WindowPixels* overlay = nullptr;  // shown instead of base while set
    std::uint64_t shown_serial = 0;
    bool shown_valid = false;
    std::array<std::uint32_t, WINDOW_WIDTH * CLIENT_HEIGHT> base{};  // the client area at 1x
    LcdImage latest{};
    LcdImage shown{};  // what the LCD area presents now
};

WindowScreen screen;

void fill(int x, int y, int w, int h, std::uint32_t colour) {
    for (int row = y; row < y + h; ++row) {
        for (int col = x; col < x + w; ++col) screen.base[row * WINDOW_WIDTH + col] = colour;
    }
}

// One character of the device font with its cell's top-left corner at (x, y).
void draw_glyph(int x, int y, char c, std::uint32_t colour) {
    // As a byte: where char is signed, codes past 127 would compare as negative.
    const int code = static_cast<unsigned char>(c);
    if (code < FONT_FIRST || code > FONT_LAST) return;
    const Glyph& glyph = font_glyphs[code - FONT_FIRST];
    for (int col = 0; col < 8; ++col) {
        for (int k = 0; k < 14; ++k) {
            if ((glyph[col] >> (2 + k)) & 1) {
                screen.base[(y + 13 - k) * WINDOW_WIDTH + x + col] = colour;
            }
        }
    }
}

void draw_button(int index) {
    const PanelButton& b = panel_buttons[index];
    const bool down = index == screen.pressed;
    const int s = BUTTON_SIZE;
    fill(b.x, b.y, s, s, down ? FACE_PRESSED_COLOUR : FACE_COLOUR);
    const std::uint32_t top_left = down ? DARK_SHADOW_COLOUR : HIGHLIGHT_COLOUR;
    const std::uint32_t inner_top_left = down ? SHADOW_COLOUR : FACE_COLOUR;
    const std::uint32_t bottom_right = down ? HIGHLIGHT_COLOUR : DARK_SHADOW_COLOUR;
    const std::uint32_t inner_bottom_right = down ? FACE_PRESSED_COLOUR : SHADOW_COLOUR;
    fill(b.x, b.y, s, 1, top_left);
    fill(b.x, b.y, 1, s, top_left);
    fill(b.x + 1, b.y + 1, s - 2, 1, inner_top_left);
    fill(b.x + 1, b.y + 1, 1, s - 2, inner_top_left);
    fill(b.x, b.y + s - 1, s, 1, bottom_right);
    fill(b.x + s - 1, b.y, 1, s, bottom_right);
    fill(b.x + 1, b.y + s - 2, s - 2, 1, inner_bottom_right);
    fill(b.x + s - 2, b.y + 1, 1, s - 2, inner_bottom_right);
    const int len = static_cast<int>(std::strlen(b.caption));
    const int shift = down ? 1 : 0;  // a held caption sinks by one pixel
    const int cx = b.x + (s - 8 * len) / 2 + shift;
    const int cy = b.y + (s - 14) / 2 + shift;
    for (int i = 0; i < len; ++i) draw_glyph(cx + 8 * i, cy, b.caption[i], CAPTION_COLOUR);
}

void draw_panel() {
    fill(PANEL_X, 0, WINDOW_WIDTH - PANEL_X, WINDOW_HEIGHT, PANEL_COLOUR);
    fill(0, WINDOW_HEIGHT, WINDOW_WIDTH, STATUS_HEIGHT, PANEL_COLOUR);
    for (int i = 0; i < static_cast<int>(panel_buttons.size()); ++i) draw_button(i);
}

// LCD lines first..last (window lines, top down) from screen.shown into base.
void lcd_lines_to_base(int first, int last) {
    for (int line = first; line <= last; ++line) {
        const std::uint8_t* src = &screen.shown[(LCD_HEIGHT - 1 - line) * HOST_ROW_BYTES];
        std::uint32_t* dst = &screen.base[line * WINDOW_WIDTH];
        for (int x = 0; x < LCD_WIDTH; ++x, src += 3) {
            dst[x] = static_cast<std::uint32_t>(src[2]) << 16 |
                     static_cast<std::uint32_t>(src[1]) << 8 | src[0];
        }
    }
}

// Scales the base rectangle straight into the window's surface and presents it. SDL's
// scaled blit takes whole source pixels (nearest neighbour), so each becomes a block of
// scale x scale; no second buffer at the window's size is kept.
void present(int x, int y, int w, int h) {
    const int s = screen.scale;
    // The help overlay stands in for base above the status line while shown; wrapping it
    // costs no copy.
    SDL_Surface* source = screen.frame;
    SDL_Surface* overlay = nullptr;
    if (screen.overlay != nullptr && y + h <= WINDOW_HEIGHT) {
        overlay = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(screen.overlay->data()), WINDOW_WIDTH, WINDOW_HEIGHT, 32,
            WINDOW_WIDTH * 4, SDL_PIXELFORMAT_XRGB8888);
        if (overlay != nullptr) source = overlay;
    }
    SDL_Surface* target = SDL_GetWindowSurface(screen.window);
    SDL_Rect from{x, y, w, h};
    SDL_Rect rect{x * s, y * s, w * s, h * s};
    if (target != nullptr) {
        if (s == 1) {
            SDL_BlitSurface(source, &from, target, &rect);
        } else {
            SDL_BlitScaled(source, &from, target, &rect);
        }
        SDL_UpdateWindowSurfaceRects(screen.window, &rect, 1);
    }
    if (overlay != nullptr) SDL_FreeSurface(overlay);
}

}  // namespace

bool window_open(int scale, std::string_view title, const WindowPlace& place, std::string& error) {
    screen.scale = scale;
    screen.pressed = -1;
    screen.hint = -1;
    screen.overlay = nullptr;
    screen.shown_valid = false;
    // The window's own framebuffer (shared memory on X11): SDL would otherwise back the
    // window surface with a GL renderer, recreate the window for it once it is mapped and
    // spend a core on software GL where there is no GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // No SDL_WINDOW_RESIZABLE: the window gets a fixed size, which also rules out maximising.
    screen.title = std::string(title);
    screen.message.clear();
    const int x = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.x;
    const int y = place.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : place.y;
    screen.window = SDL_CreateWindow(screen.title.c_str(), x, y, WINDOW_WIDTH * scale,
                                     CLIENT_HEIGHT * scale, SDL_WINDOW_HIDDEN);
    if (screen.window == nullptr) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        return false;
    }
    screen.frame =
        SDL_CreateRGBSurfaceWithFormatFrom(screen.base.data(), WINDOW_WIDTH, CLIENT_HEIGHT, 32,
                                           WINDOW_WIDTH * 4, SDL_PIXELFORMAT_XRGB8888);
    if (screen.frame == nullptr) {
        error = std::string("cannot create the window's frame: ") + SDL_GetError();
        window_close();
        return false;
    }
    set_x11_window_name(screen.window, screen.title);
    SDL_ShowWindow(screen.window);
    draw_panel();
    window_refresh_lcd();
    window_expose();
    return true;
}

void window_close() {
    if (screen.frame != nullptr) SDL_FreeSurface(screen.frame);
    if (screen.window != nullptr) SDL_DestroyWindow(screen.window);
    screen.frame = nullptr;
    screen.window = nullptr;
}

std::uint32_t window_id() {
    return SDL_GetWindowID(screen.window);
}

int window_scale() {
    return screen.scale;
}

void window_position(int& x, int& y) {
    SDL_GetWindowPosition(screen.window, &x, &y);
}

bool window_refresh_lcd() {
    {
        ScopedLock guard(screen_lock);
        if (screen.shown_valid && host_bitmap_serial == screen.shown_serial) return false;
        screen.latest = host_bitmap;
        screen.shown_serial = host_bitmap_serial;
    }
    // Pixels rewritten with their own value bump the serial but change nothing to show.
    int first = WINDOW_HEIGHT;
    int last = -1;
    for (int line = 0; line < WINDOW_HEIGHT; ++line) {
        const int offset = (LCD_HEIGHT - 1 - line) * HOST_ROW_BYTES;
        if (screen.shown_valid &&
            std::memcmp(&screen.latest[offset], &screen.shown[offset], HOST_ROW_BYTES) == 0) {
            continue;
        }
        if (first == WINDOW_HEIGHT) first = line;
        last = line;
    }
    screen.shown_valid = true;
    if (last < 0) return false;
    const int begin = (LCD_HEIGHT - 1 - last) * HOST_ROW_BYTES;
    const int end = (LCD_HEIGHT - first) * HOST_ROW_BYTES;
    std::memcpy(&screen.shown[begin], &screen.latest[begin], end - begin);
    lcd_lines_to_base(first, last);
    present(0, first, LCD_WIDTH, last - first + 1);
    return true;
}

void window_show_pressed(int button) {
    if (button == screen.pressed) return;
    const int before = screen.pressed;
    screen.pressed = button;
    for (int index : {before, button}) {
        if (index < 0) continue;
        draw_button(index);
        const PanelButton& b = panel_buttons[index];
        present(b.x, b.y, BUTTON_SIZE, BUTTON_SIZE);
    }
}

void window_show_hint(int button) {
    if (button == screen.hint) return;
    screen.hint = button;
    fill(HINT_X, HINT_Y, BUTTON_SIZE, BUTTON_SIZE, PANEL_COLOUR);
    if (button >= 0) {
        const std::vector<std::string> labels = button_hint_labels(panel_buttons[button].key);
        int y = HINT_Y + (BUTTON_SIZE - HOST_CHAR_HEIGHT * static_cast<int>(labels.size())) / 2;
        for (const std::string& label : labels) {
            const int x =
                HINT_X + (BUTTON_SIZE - HOST_CHAR_WIDTH * static_cast<int>(label.size())) / 2;
            draw_host_text(screen.base.data(), WINDOW_WIDTH, x, y, label, HINT_COLOUR);
            y += HOST_CHAR_HEIGHT;
        }
    }
    present(HINT_X, HINT_Y, BUTTON_SIZE, BUTTON_SIZE);
}

void window_set_status(const std::string& status) {
    const std::string title = status.empty() ? screen.title : screen.title + " - " + status;
    SDL_SetWindowTitle(screen.window, title.c_str());
    set_x11_window_name(screen.window, title);
}

void window_show_message(std::string_view text) {
    if (text == screen.message) return;
    screen.message = std::string(text);
    constexpr std::size_t FITS = (WINDOW_WIDTH - 2 * STATUS_MARGIN) / HOST_CHAR_WIDTH;
    std::string shown(text);
    if (shown.size() > FITS) {
        // The start says what happened, the end which file: the middle gives way.
        const std::size_t head = (FITS - 3) / 3;
        shown = shown.substr(0, head) + "..." + shown.substr(shown.size() - (FITS - 3 - head));
    }
    fill(0, WINDOW_HEIGHT, WINDOW_WIDTH, STATUS_HEIGHT, PANEL_COLOUR);
    draw_host_text(screen.base.data(), WINDOW_WIDTH, STATUS_MARGIN, WINDOW_HEIGHT + 1, shown,
                   STATUS_COLOUR);
    present(0, WINDOW_HEIGHT, WINDOW_WIDTH, STATUS_HEIGHT);
}

void window_show_overlay(const WindowPixels* pixels) {
    if (pixels == screen.overlay) return;
    screen.overlay = pixels;
    window_expose();
}

bool window_overlay_shown() {
    return screen.overlay != nullptr;
}

void window_expose() {
    present(0, 0, WINDOW_WIDTH, WINDOW_HEIGHT);
    present(0, WINDOW_HEIGHT, WINDOW_WIDTH, STATUS_HEIGHT);
}
