// The keyboard of every window host in one table: which key pushes which device button and
// which keys the host keeps for its own actions, with each host's code for the key (SDL's key
// symbol, the Windows virtual-key code, the web page's KeyboardEvent.key). The hosts' key
// bindings, their key lists and the key script's names of keys are all made from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/key_queue.h"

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
    HOST_SAVE_STATE,
    HOST_LOAD_STATE,
    HOST_REWIND,  // held
};

// SDL's key symbol of a key that types no character: its USB usage code with bit 30 set. A
// key that types a character has that character as its symbol.
constexpr std::uint32_t sdl_usage_key(std::uint32_t usage) {
    return usage | 1U << 30;
}

// One key of the keyboard. A code of 0 (an empty dom) means the host does not bind the key.
struct MappedKey {
    const char* label;          // as the key lists name it
    KeyCode key;                // the device button it pushes; KEY_NONE for a host key
    HostAction action;          // the host's own action; HOST_NONE for a device key
    std::uint32_t sdl;          // SDL_Keycode, found by symbol so M is M with Shift or Caps Lock
    std::uint16_t virtual_key;  // VK_* of WM_KEYDOWN, which is the same with Shift too; a key
                                // no VK_* names (?) has its character, taken from WM_CHAR
    std::string_view dom;       // KeyboardEvent.key, a letter in lower case
    bool script_name = false;   // a key script takes the label (any case) for the key
    const char* does = "";      // a host key: for --help and the manual page; may hold breaks
    const char* summary = "";   // a host key: one short line for the help overlay
};

// Several keys may push one button; the first of each button is the one a tooltip names.
// Keys with Alt belong to the window manager or the browser on every host.
inline constexpr std::array<MappedKey, 30> KEY_MAP{{
    {"Space", KEY_P, HOST_NONE, ' ', 0x20, " ", true},
    {"P", KEY_P, HOST_NONE, 'p', 0, ""},
    {"M", KEY_M, HOST_NONE, 'm', 0x4D, "m", true},
    {"Return", KEY_M, HOST_NONE, '\r', 0, ""},
    {"Keypad Enter", KEY_M, HOST_NONE, sdl_usage_key(0x58), 0, ""},
    {"Up", KEY_PLUS, HOST_NONE, sdl_usage_key(0x52), 0x26, "ArrowUp", true},
    {"+", KEY_PLUS, HOST_NONE, '+', 0, ""},
    {"=", KEY_PLUS, HOST_NONE, '=', 0, ""},
    {"Keypad +", KEY_PLUS, HOST_NONE, sdl_usage_key(0x57), 0, ""},
    {"Keypad Up", KEY_PLUS, HOST_NONE, sdl_usage_key(0x60), 0, ""},
    {"Down", KEY_MINUS, HOST_NONE, sdl_usage_key(0x51), 0x28, "ArrowDown", true},
    {"-", KEY_MINUS, HOST_NONE, '-', 0, ""},
    {"Keypad -", KEY_MINUS, HOST_NONE, sdl_usage_key(0x56), 0, ""},
    {"Keypad Down", KEY_MINUS, HOST_NONE, sdl_usage_key(0x5A), 0, ""},
    {"Left", KEY_LEFT, HOST_NONE, sdl_usage_key(0x50), 0x25, "ArrowLeft", true},
    {"Keypad Left", KEY_LEFT, HOST_NONE, sdl_usage_key(0x5C), 0, ""},
    {"Right", KEY_RIGHT, HOST_NONE, sdl_usage_key(0x4F), 0x27, "ArrowRight", true},
    {"Keypad Right", KEY_RIGHT, HOST_NONE, sdl_usage_key(0x5E), 0, ""},
    {"F1", KEY_NONE, HOST_HELP, sdl_usage_key(0x3A), 0x70, "F1", false,
     "show this key list over the window; any key or click closes it", "this key list"},
    {"?", KEY_NONE, HOST_HELP, '?', '?', "?", false, "the same as F1", "this key list"},
    {"Tab (held)", KEY_NONE, HOST_FAST_FORWARD, '\t', 0x09, "Tab", false,
     "fast-forward: the pass period is lifted while held", "fast-forward (held)"},
    {"Pause", KEY_NONE, HOST_PAUSE, sdl_usage_key(0x48), 0x13, "Pause", false,
     "pause the firmware between two passes, or go on; the title\n"
     "says \"paused\", and keys pressed meanwhile wait in the device's queue",
     "pause / go on"},
    {"F5", KEY_NONE, HOST_PAUSE, sdl_usage_key(0x3E), 0x74, "", false, "the same as Pause",
     "pause / go on"},
    {"F6", KEY_NONE, HOST_STEP, sdl_usage_key(0x3F), 0x75, "F6", false,
     "while paused, run exactly one pass", "one pass while paused"},
    {"F9", KEY_NONE, HOST_RECORD, sdl_usage_key(0x42), 0x78, "F9", false,
     "start or stop recording the session: the key script with idle pass\n"
     "counts that --headless --keys @FILE replays to the same LCD",
     "record session / stop"},
    {"F8", KEY_NONE, HOST_GIF, sdl_usage_key(0x41), 0x77, "F8", false,
     "start or stop an animated GIF of the LCD, a frame every pass", "GIF recording / stop"},
    {"F12", KEY_NONE, HOST_SNAPSHOT, sdl_usage_key(0x45), 0x7B, "", false,
     "save the LCD image as a PNG in the current folder; its\n"
     "text chunk \"hr7413:state\" holds the firmware's state (JSON)",
     "save the LCD as a PNG"},
    {"F2", KEY_NONE, HOST_SAVE_STATE, sdl_usage_key(0x3B), 0x71, "", false,
     "save the whole device in the settings folder (state.hr7413), which\n"
     "--headless --load-state carries on from; F3 loads it back",
     "save / load state"},
    {"F3", KEY_NONE, HOST_LOAD_STATE, sdl_usage_key(0x3C), 0x72, "", false,
     "load the state F2 saved; a state file or a picture holding one can\n"
     "also be dropped on the window",
     "save / load state"},
    {"Backspace (held)", KEY_NONE, HOST_REWIND, '\b', 0x08, "", false,
     "rewind: the session goes back a pass a period, through the last\n"
     "60 s, while held; a recording running goes back with it",
     "rewind (held)"},
}};

// One of the device's six buttons: its caption (a key script token too), the word a key
// script also takes for it, and what it does, for the key lists.
struct DeviceButton {
    KeyCode key;
    std::string_view caption;
    std::string_view name;
    std::string_view does;
};

// In the order the key lists show them.
inline constexpr std::array<DeviceButton, 6> DEVICE_BUTTONS{{
    {KEY_P, "P", "P", "run / hold"},
    {KEY_M, "M", "M", "action of the selected item"},
    {KEY_PLUS, "+", "PLUS", "raise a value"},
    {KEY_MINUS, "-", "MINUS", "lower a value"},
    {KEY_LEFT, "<<", "LEFT", "move left"},
    {KEY_RIGHT, ">>", "RIGHT", "move right"},
}};

// What each device button does, for the key lists.
std::string_view button_caption(KeyCode key);
std::string_view button_does(KeyCode key);

// The key of a key script token (case-insensitive): a button's caption or name, or the label
// of a key the key map gives a script name; KEY_NONE for any other token.
KeyCode key_token(std::string_view token);

// Every key token, a button's group at a time ("P|SPACE M PLUS|+|UP ..." with '|'): the
// groups are separated by blanks, the tokens of one group by between.
std::string key_token_list(char between);
