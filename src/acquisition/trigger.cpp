#include "acquisition/trigger.h"
// PLACEHOLDER: to be written.
void trigger_search() {}
