/*
 * Keeps the last-drawn texts and empties every field on reset.
 */
#include "app/readouts.h"

ShownTexts shown_texts{};

void readouts_reset() {
    shown_texts = ShownTexts{};
}
