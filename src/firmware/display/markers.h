// The level and time markers (Y.POS, Vt, V1/V2, T1/T2): dotted lines and arrow heads drawn
// by OR in their layer colour and taken away by layer, and the popup slot clear.
#pragma once

#include <cstdint>

void draw_ypos_line();
void erase_ypos_line();
void draw_vt_line();  // at the row held in settings.vt
void erase_vt_line();
void draw_vcursor_line(std::uint16_t row);
void erase_vcursor_line(std::uint16_t row);
void draw_tcursor_line(std::uint16_t column);
void erase_tcursor_line(std::uint16_t column);

void draw_ypos_arrows();
void erase_ypos_arrows();
void draw_vt_arrows();
void erase_vt_arrows();
void draw_vcursor_arrows(std::uint16_t row);
void erase_vcursor_arrows(std::uint16_t row);
void draw_tcursor_arrows(std::uint16_t column);
void erase_tcursor_arrows(std::uint16_t column);

// Takes LAYER_TRIGGER away from columns 240..303, rows bottom..top.
void clear_popup(std::uint16_t top, std::uint16_t bottom);
