/*
 * Gives lines and arrows matching draw and erase calls, plus a popup clear; each body is empty, so
 * calls in any order leave the pixels and the LCD cursor as they were.
 */
#include "display/markers.h"
// PLACEHOLDER: to be written.
void draw_ypos_line() {}
void erase_ypos_line() {}
void draw_vt_line() {}
void erase_vt_line() {}
void draw_vcursor_line(std::uint16_t) {}
void erase_vcursor_line(std::uint16_t) {}
void draw_tcursor_line(std::uint16_t) {}
void erase_tcursor_line(std::uint16_t) {}
void draw_ypos_arrows() {}
void erase_ypos_arrows() {}
void draw_vt_arrows() {}
void erase_vt_arrows() {}
void draw_vcursor_arrows(std::uint16_t) {}
void erase_vcursor_arrows(std::uint16_t) {}
void draw_tcursor_arrows(std::uint16_t) {}
void erase_tcursor_arrows(std::uint16_t) {}
void clear_popup(std::uint16_t, std::uint16_t) {}
