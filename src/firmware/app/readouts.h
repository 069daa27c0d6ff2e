// The texts last drawn in the readout fields: Vt, V1 - V2 and delta T with their units, the
// measurement field, and the V/div and T/div texts. Kept for hosts that inspect the screen
// as values; the firmware itself never reads them back.
#pragma once

#include <cstddef>

// Fixed arrays sized for the longest text of each field, always NUL-terminated. An empty
// text means the field has not been drawn since power-on.
struct ShownTexts {
    char vt_number[6];
    char vt_unit[3];
    char v_number[6];  // V1 - V2, drawn by items 17 and 18 alike
    char v_unit[3];
    char dt_number[6];  // T2 - T1
    char dt_unit[3];
    // The measurement field holds either the name (RUN) or a value and its unit (HOLD);
    // whichever was drawn last is set and the other is empty. A HOLD pass that draws
    // nothing (too few crossings) leaves all three as they were, as it leaves the screen.
    char meas_name[8];
    char meas_number[6];
    char meas_unit[3];
    char vdiv[9];
    char tdiv[10];
};

extern ShownTexts shown_texts;

// Copies text into a field of N bytes, cut short to N - 1 characters.
template <std::size_t N>
void shown_copy(char (&field)[N], const char* text) {
    std::size_t i = 0;
    for (; i + 1 < N && text[i] != '\0'; ++i) field[i] = text[i];
    field[i] = '\0';
}

void readouts_reset();
