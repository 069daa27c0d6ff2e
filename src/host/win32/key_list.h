// What the Windows window shows of its keys: the key list over the window on F1 or ?, one
// line a device button and one a host action, and the tooltip of each button. Made from the
// key map, so the list names exactly the keys the window binds.
#pragma once

#include <string>
#include <vector>

#include "app/key_queue.h"

// The list's lines, its title first; none longer than the window holds in its font.
std::vector<std::string> key_list_lines();

// A button's tooltip: its caption, what it does and the keys that push it.
std::string button_tooltip(KeyCode key);
