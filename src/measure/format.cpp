#include "measure/format.h"
// PLACEHOLDER: to be written.
NumText num_text;
void format_eng(std::int64_t, NumText&) {}
