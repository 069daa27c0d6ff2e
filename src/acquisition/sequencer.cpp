#include "acquisition/sequencer.h"
// PLACEHOLDER: to be written.
void acquire() {}
