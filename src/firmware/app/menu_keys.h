// Menu navigation around the ring of items and the action of every key on every item.
#pragma once

#include "app/key_queue.h"

void menu_key_action(KeyCode key);
// Forgets that F.SAVE has filled the file slot (power-on state).
void menu_keys_reset();
