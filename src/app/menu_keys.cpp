#include "app/menu_keys.h"
// PLACEHOLDER: to be written.
void menu_key_action(KeyCode) {}
