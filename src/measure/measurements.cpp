#include "measure/measurements.h"
// PLACEHOLDER: to be written.
void measure_show() {}
std::int32_t isqrt(std::int32_t) { return 0; }
