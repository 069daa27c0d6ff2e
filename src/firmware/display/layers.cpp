#include "display/layers.h"

#include <array>

#include "display/lcd.h"

namespace {

constexpr std::array<std::uint16_t, 5> kLayers = {LAYER_TRIGGER, LAYER_TRACE, LAYER_GRID, LAYER_REF,
                                                  LAYER_CURSOR};

constexpr std::uint16_t or_of(unsigned set) {
    std::uint16_t composite = 0;
    for (unsigned i = 0; i < kLayers.size(); ++i) {
        if (set & (1u << i)) composite |= kLayers[i];
    }
    return composite;
}

// Every non-empty set of the five layers has a distinct OR, so the set a pixel holds can be
// read back from its value. The 31 composites sit in a 64-slot table indexed by a
// multiplicative hash of the LCD value, with a multiplier chosen so that none collide; an
// empty slot holds value 0 and no members, which is also the right answer for a black pixel.
struct Slot {
    std::uint16_t lcd_value = 0;
    std::uint8_t members = 0;                // bit i: holds kLayers[i]
    std::array<std::uint16_t, 5> without{};  // firmware colour left when layer i goes
};

constexpr unsigned slot_of(std::uint16_t lcd_value, std::uint32_t multiplier) {
    return ((lcd_value * multiplier) >> 16) & 63;
}

constexpr bool collision_free(std::uint32_t multiplier) {
    std::array<bool, 64> used{};
    for (unsigned set = 1; set < 32; ++set) {
        const unsigned s = slot_of(colour_to_lcd(or_of(set)), multiplier);
        if (used[s]) return false;
        used[s] = true;
    }
    return true;
}

// The first collision-free odd multiplier at or above 40503 (roughly 2^16 / golden ratio).
// It is written out rather than searched for at compile time: the search takes some
// 7,300 tries, past the evaluation limit of some compilers. Checking it costs one try.
constexpr std::uint32_t kMultiplier = 55089;
static_assert(collision_free(kMultiplier), "no two composites share a slot");

constexpr std::array<Slot, 64> make_slots() {
    std::array<Slot, 64> slots{};
    for (unsigned set = 1; set < 32; ++set) {
        Slot& slot = slots[slot_of(colour_to_lcd(or_of(set)), kMultiplier)];
        slot.lcd_value = colour_to_lcd(or_of(set));
        slot.members = static_cast<std::uint8_t>(set);
        for (unsigned i = 0; i < kLayers.size(); ++i) slot.without[i] = or_of(set & ~(1u << i));
    }
    return slots;
}

constexpr std::array<Slot, 64> kSlots = make_slots();

constexpr const Slot& slot_for(std::uint16_t lcd_value) {
    return kSlots[slot_of(lcd_value, kMultiplier)];
}

static_assert(slot_for(0xFFFF).members == 31, "white is the composite of all five layers");
static_assert(slot_for(colour_to_lcd(0x0FBE)).members == 3, "TRIGGER + TRACE");
static_assert(slot_for(0).members == 0, "black holds nothing");

}  // namespace

void lcd_erase_layer(std::uint16_t colour) {
    unsigned layer = 0;
    while (layer < kLayers.size() && kLayers[layer] != colour) ++layer;
    if (layer == kLayers.size()) return;

    const std::uint16_t value = lcd_read(lcd_cursor.x, lcd_cursor.y);
    const Slot& slot = slot_for(value);
    // A value that only hashes onto a composite's slot is not that composite: compare.
    if (slot.lcd_value != value || !(slot.members & (1u << layer))) return;
    lcd_write(slot.without[layer]);
}
