#include "display/layers.h"

#include <array>

#include "display/lcd.h"

namespace {

constexpr std::array<std::uint16_t, 5> kLayers = {LAYER_TRIGGER, LAYER_TRACE, LAYER_GRID,
                                                  LAYER_REF, LAYER_CURSOR};

struct Composite {
    std::uint16_t colour;
    std::uint8_t members;
};

constexpr std::array<Composite, 31> make_composites() {
    std::array<Composite, 31> table{};
    for (unsigned set = 1; set < 32; ++set) {
        std::uint16_t composite = 0;
        for (unsigned i = 0; i < kLayers.size(); ++i) {
            if (set & (1u << i)) composite |= kLayers[i];
        }
        table[set - 1] = {composite, static_cast<std::uint8_t>(set)};
    }
    return table;
}

// Every non-empty set of the five layers, as its OR (firmware colour) and a bit per member.
// The 31 ORs are all distinct, so a pixel's set of elements can be read back from its value.
constexpr std::array<Composite, 31> kComposites = make_composites();

constexpr std::uint8_t members_of(std::uint16_t value) {
    for (const Composite& c : kComposites) {
        if (c.colour == value) return c.members;
    }
    return 0;
}

static_assert(members_of(0xFFFF) == 31, "white is the composite of all five layers");
static_assert(members_of(0x0FBE) == 3, "TRIGGER + TRACE");

}  // namespace

void lcd_erase_layer(std::uint16_t colour) {
    unsigned layer = 0;
    while (layer < kLayers.size() && kLayers[layer] != colour) ++layer;
    if (layer == kLayers.size()) return;

    const std::uint8_t members = members_of(colour_to_lcd(lcd_read(lcd_cursor.x, lcd_cursor.y)));
    if (!(members & (1u << layer))) return;
    std::uint16_t rest = 0;
    for (unsigned i = 0; i < kLayers.size(); ++i) {
        if (i != layer && (members & (1u << i))) rest |= kLayers[i];
    }
    lcd_write(rest);
}
