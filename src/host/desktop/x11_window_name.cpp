#include "host/desktop/x11_window_name.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

// SDL holds Xlib without exporting it: the two calls are looked up in the library SDL
// already loaded.
void set_x11_window_name(SDL_Window* window, const std::string& title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using ToProperty = int (*)(Display*, char**, int, XICCEncodingStyle, XTextProperty*);
    using SetName = void (*)(Display*, Window, XTextProperty*);
    using Free = int (*)(void*);
    const auto to_property =
        reinterpret_cast<ToProperty>(::dlsym(xlib, "Xutf8TextListToTextProperty"));
    const auto set_name = reinterpret_cast<SetName>(::dlsym(xlib, "XSetWMName"));
    const auto x_free = reinterpret_cast<Free>(::dlsym(xlib, "XFree"));
    if (to_property != nullptr && set_name != nullptr && x_free != nullptr) {
        char* list[] = {const_cast<char*>(title.c_str())};
        XTextProperty property{};
        // Success (0), or a count of characters not convertible: none in a UTF-8 text.
        if (to_property(info.info.x11.display, list, 1, XStdICCTextStyle, &property) >= 0) {
            set_name(info.info.x11.display, info.info.x11.window, &property);
            x_free(property.value);
        }
    }
    ::dlclose(xlib);  // SDL's own reference keeps the library loaded
}
