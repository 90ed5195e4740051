/*
 * Draws short labels from a built-in table of bit patterns, blowing each font pixel up to a square
 * of `scale` frame pixels. text_width and draw_text use the same advance per character, so a label
 * laid out with one fits what the other paints.
 */
#include "render/compose/glyphs.h"

#include <array>

namespace vistrace {

namespace {

// Rows run from top to bottom, and only the low five bits count: 0x0E is 01110, the three middle
// pixels.
struct Glyph {
    char character;
    std::array<uint8_t, GLYPH_HEIGHT> rows;  // bit 4 is the leftmost pixel
};

constexpr Glyph GLYPHS[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}},
    {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
};

// Returns nullptr for a character the table lacks, which callers must test for.
const Glyph* glyph_of(char character) {
    for (const Glyph& glyph : GLYPHS) {
        if (glyph.character == character) return &glyph;
    }
    return nullptr;
}

}  // namespace

int32_t text_width(std::string_view text, int32_t scale) {
    if (text.empty()) return 0;
    // The last character's gap is dropped: "12" at scale 2 is (2 * 6 - 1) * 2 = 22 pixels wide.
    return (static_cast<int32_t>(text.size()) * GLYPH_ADVANCE - 1) * scale;
}

void draw_text(HostFrame& frame, int32_t x, int32_t y, std::string_view text, int32_t scale, YcPixel pen) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = glyph_of(text[i]);
        // A skipped character still leaves its space, because `left` is computed from the index
        // and not from what was painted.
        if (glyph == nullptr) continue;
        const int32_t left = x + static_cast<int32_t>(i) * GLYPH_ADVANCE * scale;
        for (int32_t row = 0; row < GLYPH_HEIGHT * scale; ++row) {
            const int32_t py = y + row;
            if (py < 0 || py >= frame.height()) continue;
            const uint8_t bits = glyph->rows[static_cast<size_t>(row / scale)];
            for (int32_t column = 0; column < GLYPH_WIDTH * scale; ++column) {
                const int32_t px = left + column;
                if (px < 0 || px >= frame.width()) continue;
                // At scale 2, columns 0 and 1 both test bit 4 and columns 8 and 9 both test bit 0.
                // Clear bits leave the picture underneath untouched.
                if ((bits >> (GLYPH_WIDTH - 1 - column / scale)) & 1) frame.at(px, py) = pen;
            }
        }
    }
}

}  // namespace vistrace
