// The layer table's promises, checked once at compile time.
#include "display/layers.h"

namespace {

// Marks the slot of each non-empty set and fails on a second hit, where make_layer_slots would
// overwrite one composite with another.
constexpr bool collision_free(std::uint32_t multiplier) {
    std::array<bool, 64> used{};
    for (unsigned set = 1; set < 32; ++set) {
        const unsigned s = layer_slot_of(colour_to_lcd(layer_or(set)), multiplier);
        if (used[s]) return false;
        used[s] = true;
    }
    return true;
}

static_assert(collision_free(LAYER_HASH_MULTIPLIER), "no two composites share a slot");
static_assert(LAYER_SLOTS[layer_slot_of(0xFFFF)].members == 31,
              "white is the composite of all five layers");
static_assert(LAYER_SLOTS[layer_slot_of(colour_to_lcd(0x0FBE))].members == 3, "TRIGGER + TRACE");
// Zero hashes to slot 0; a composite landing there would make composite_of(0) return nullptr.
static_assert(LAYER_SLOTS[layer_slot_of(0)].members == 0, "black holds nothing");

}  // namespace
