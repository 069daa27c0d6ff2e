// The window's keyboard: the keys that stand for the six device buttons, by their key
// symbols (so M is the same key with Shift or Caps Lock), and the host's own keys (help,
// pause, step, snapshots and recordings). Any combination with Alt belongs to the window
// manager. The window's key list in --help, the manual page and the help overlay are made
// from these two tables.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <array>

#include "app/key_queue.h"

struct KeyBinding {
    SDL_Keycode symbol;
    KeyCode key;
    const char* label;  // as the key list names it
};

// Several keys may push one button; the first of each button is the one a tooltip names.
inline constexpr std::array<KeyBinding, 18> key_bindings = {{
    {SDLK_SPACE, KEY_P, "Space"},
    {SDLK_p, KEY_P, "P"},
    {SDLK_m, KEY_M, "M"},
    {SDLK_RETURN, KEY_M, "Return"},
    {SDLK_KP_ENTER, KEY_M, "Keypad Enter"},
    {SDLK_UP, KEY_PLUS, "Up"},
    {SDLK_PLUS, KEY_PLUS, "+"},
    {SDLK_EQUALS, KEY_PLUS, "="},
    {SDLK_KP_PLUS, KEY_PLUS, "Keypad +"},
    {SDLK_KP_8, KEY_PLUS, "Keypad Up"},
    {SDLK_DOWN, KEY_MINUS, "Down"},
    {SDLK_MINUS, KEY_MINUS, "-"},
    {SDLK_KP_MINUS, KEY_MINUS, "Keypad -"},
    {SDLK_KP_2, KEY_MINUS, "Keypad Down"},
    {SDLK_LEFT, KEY_LEFT, "Left"},
    {SDLK_KP_4, KEY_LEFT, "Keypad Left"},
    {SDLK_RIGHT, KEY_RIGHT, "Right"},
    {SDLK_KP_6, KEY_RIGHT, "Keypad Right"},
}};

// What the host itself does for a key, outside the device.
enum HostAction : std::uint8_t {
    HOST_NONE = 0,
    HOST_FAST_FORWARD,  // held
    HOST_HELP,
    HOST_PAUSE,
    HOST_STEP,
    HOST_RECORD,
    HOST_GIF,
    HOST_SNAPSHOT,
};

struct HostKey {
    SDL_Keycode symbol;
    HostAction action;
    const char* label;
    const char* does;     // for --help and the manual page; may hold line breaks
    const char* summary;  // one short line for the help overlay
};

inline constexpr std::array<HostKey, 9> host_keys = {{
    {SDLK_F1, HOST_HELP, "F1", "show this key list over the window; any key or click closes it",
     "this key list"},
    {SDLK_QUESTION, HOST_HELP, "?", "the same as F1", "this key list"},
    {SDLK_TAB, HOST_FAST_FORWARD, "Tab (held)",
     "fast-forward: the pass period is lifted while held", "fast-forward (held)"},
    {SDLK_PAUSE, HOST_PAUSE, "Pause",
     "pause the firmware between two passes, or go on; the title\n"
     "says \"paused\", and keys pressed meanwhile wait in the device's queue",
     "pause / go on"},
    {SDLK_F5, HOST_PAUSE, "F5", "the same as Pause", "pause / go on"},
    {SDLK_F6, HOST_STEP, "F6", "while paused, run exactly one pass", "one pass while paused"},
    {SDLK_F9, HOST_RECORD, "F9",
     "start or stop recording the session: the key script with idle pass\n"
     "counts that --headless --keys @FILE replays to the same LCD",
     "record session / stop"},
    {SDLK_F8, HOST_GIF, "F8", "start or stop an animated GIF of the LCD, a frame every pass",
     "GIF recording / stop"},
    {SDLK_F12, HOST_SNAPSHOT, "F12",
     "save the LCD image as a PNG in the current folder; its\n"
     "text chunk \"hr7413:state\" holds the firmware's state (JSON)",
     "save the LCD as a PNG"},
}};

// The KeyCode of a key press, or KEY_NONE for a key the device does not know.
KeyCode keyboard_key_code(SDL_Keycode symbol, Uint16 modifiers);
// The host's action for a key press, or HOST_NONE. ? is Shift with the slash key on most
// layouts, so that counts as ? too.
HostAction host_key_action(SDL_Keycode symbol, Uint16 modifiers);
