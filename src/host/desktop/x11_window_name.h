// The window's legacy name on X11. SDL writes WM_NAME as the title's UTF-8 bytes under the
// Latin-1 STRING type, which window managers and tools reading WM_NAME show garbled; Xlib
// encodes it as it should be: STRING where Latin-1 holds the text, COMPOUND_TEXT otherwise.
// Kept apart from the window's other code: the X11 headers take names it uses.
#pragma once

#include <string>

struct SDL_Window;

// Sets window's WM_NAME to title (UTF-8); does nothing under a video driver other than X11.
void set_x11_window_name(SDL_Window* window, const std::string& title);
