// Layer colour compositing: moving screen elements are drawn by ORing their element colour
// into each pixel and taken away by removing exactly that colour, leaving the others.
#pragma once

#include <array>
#include <cstdint>

#include "display/lcd.h"
#include "display/palette.h"

inline constexpr std::array<std::uint16_t, 5> LAYERS = {LAYER_TRIGGER, LAYER_TRACE, LAYER_GRID,
                                                        LAYER_REF, LAYER_CURSOR};

// The composite of a set of layers (bit i: LAYERS[i]).
constexpr std::uint16_t layer_or(unsigned set) {
    std::uint16_t composite = 0;
    for (unsigned i = 0; i < LAYERS.size(); ++i) {
        if (set & (1u << i)) composite |= LAYERS[i];
    }
    return composite;
}

// Every non-empty set of the five layers has a distinct OR, so the set a pixel holds can be
// read back from its value. The 31 composites sit in a 64-slot table indexed by a
// multiplicative hash of the LCD value, with a multiplier chosen so that none collide; an
// empty slot holds value 0 and no members, which is also the right answer for a black pixel.
struct LayerSlot {
    std::uint16_t lcd_value = 0;
    std::uint8_t members = 0;                // bit i: holds LAYERS[i]
    std::array<std::uint16_t, 5> without{};  // firmware colour left when layer i goes
};

// The first collision-free odd multiplier at or above 40503 (roughly 2^16 / golden ratio).
// It is written out rather than searched for at compile time: the search takes some
// 7,300 tries, past the evaluation limit of some compilers. Checking it costs one try.
inline constexpr std::uint32_t LAYER_HASH_MULTIPLIER = 55089;

constexpr unsigned layer_slot_of(std::uint16_t lcd_value,
                                 std::uint32_t multiplier = LAYER_HASH_MULTIPLIER) {
    return ((lcd_value * multiplier) >> 16) & 63;
}

constexpr std::array<LayerSlot, 64> make_layer_slots() {
    std::array<LayerSlot, 64> slots{};
    for (unsigned set = 1; set < 32; ++set) {
        LayerSlot& slot = slots[layer_slot_of(colour_to_lcd(layer_or(set)))];
        slot.lcd_value = colour_to_lcd(layer_or(set));
        slot.members = static_cast<std::uint8_t>(set);
        for (unsigned i = 0; i < LAYERS.size(); ++i) slot.without[i] = layer_or(set & ~(1u << i));
    }
    return slots;
}

inline constexpr std::array<LayerSlot, 64> LAYER_SLOTS = make_layer_slots();

// The index of an element colour in LAYERS, or LAYERS.size() for any other colour. With the
// colour known where the erase is inlined, the search folds away.
constexpr unsigned layer_index(std::uint16_t colour) {
    unsigned layer = 0;
    while (layer < LAYERS.size() && LAYERS[layer] != colour) ++layer;
    return layer;
}

// The composite an LCD value is, with the layers it holds (none for black), or nullptr when
// the value is no composite.
constexpr const LayerSlot* composite_of(std::uint16_t lcd_value) {
    const LayerSlot& slot = LAYER_SLOTS[layer_slot_of(lcd_value)];
    // A value that only hashes onto a composite's slot is not that composite: compare.
    return slot.lcd_value == lcd_value ? &slot : nullptr;
}

// Takes layer LAYERS[layer] away from pixel (x, y) when the pixel is a composite holding it;
// true when it did. Inline: the trace and the bars take it for every pixel they leave.
inline bool lcd_take_layer(std::uint16_t x, std::uint16_t y, unsigned layer) {
    const std::uint16_t value = lcd_read(x, y);
    // Black holds no layer, and most pixels an element is taken from again are black (the
    // X.POS bar's dark columns, pass after pass): no look-up for those.
    if (value == 0) return false;
    const LayerSlot* slot = composite_of(value);
    if (slot == nullptr || !(slot->members & (1u << layer))) return false;
    lcd_put(colour_to_lcd(slot->without[layer]), y, x);
    return true;
}

// Takes the element of the given colour away from the pixel at the cursor. Writes (and so
// advances the cursor) only when the pixel is a composite holding that element. With the
// colour known where it is inlined, the search for its layer folds away.
inline void lcd_erase_layer(std::uint16_t colour) {
    const unsigned layer = layer_index(colour);
    if (layer == LAYERS.size()) return;
    if (lcd_take_layer(lcd_cursor.x, lcd_cursor.y, layer)) lcd_advance();
}
