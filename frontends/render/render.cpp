// Mode 03h as the VGA draws it. The CRTC walks text memory a character row at a time, the
// row scan counter picks a scanline of each glyph, and the attribute controller turns the
// 8 font dots plus a derived 9th into palette colours.
#include "render.h"

#include <algorithm>
#include <cstring>

#include "glyph_table.h"
#include "machine/ports.h"

namespace rowscan {
namespace {

constexpr uint8_t kAttributeForegroundMask = 0x0F;
constexpr uint8_t kAttributeBackgroundMask = 0x07;  // bit 7 is blink, not intensity
constexpr int kAttributeBackgroundShift = 4;

constexpr uint8_t kScanlineFieldMask = 0x1F;  // CRTC 08h, 0Ah, 0Bh bits 0-4

constexpr int kCursorDots = 8;                  // the 9th dot keeps the background

constexpr uint8_t kLineGraphicsFirst = 0xC0;  // these repeat their 8th dot in the 9th
constexpr uint8_t kLineGraphicsLast = 0xDF;

struct Dac {
  uint8_t red, green, blue;  // 6 bits a gun
};

// The mode set programs the DAC with the EGA-compatible colours; colour 6 is brown, not
// dark yellow (its green is halved).
constexpr Dac kDefaultDac[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint32_t dac_to_8bit(uint8_t six_bit) { return (six_bit * 255u + 31u) / 63u; }

// Four pixels at once. GCC and Clang lower this to SSE2 on x86-64 (NEON on ARM) without
// intrinsics; the frame is 288,000 pixels, so this is where the time goes.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

struct Tables {
  uint32_t palette[16];
  // Each glyph byte spread into 8 all-ones / all-zeros dot masks, so a scanline is drawn
  // with and/xor only and no branch per dot.
  alignas(16) uint32_t dot_masks[256][8];
};

constexpr Tables make_tables() {
  Tables tables{};
  for (int colour = 0; colour < 16; ++colour) {
    const Dac& dac = kDefaultDac[colour];
    tables.palette[colour] =
        dac_to_8bit(dac.red) << 16 | dac_to_8bit(dac.green) << 8 | dac_to_8bit(dac.blue);
  }
  for (int bits = 0; bits < 256; ++bits) {
    for (int dot = 0; dot < 8; ++dot) {
      tables.dot_masks[bits][dot] = (bits & (0x80 >> dot)) ? 0xFFFFFFFFu : 0u;
    }
  }
  return tables;
}

alignas(64) constexpr Tables kTables = make_tables();

// What one cell of a character row needs for each of its scanlines.
struct Cell {
  Pixels4 background;
  Pixels4 difference;  // foreground ^ background; 0 while a blinking cell is off
  const uint8_t* glyph;
  uint32_t ninth_dot_bit;  // 1 for line graphics: the 9th dot copies bit 0 of the row
};

void load_row(const TextScreen& screen, int row, bool blink_on, Cell* cells) {
  const unsigned first_cell = screen.start_address + static_cast<unsigned>(row) * kTextColumns;
  for (int column = 0; column < kTextColumns; ++column) {
    const unsigned address = (first_cell + column) % kTextMemoryCells;
    const uint8_t character = screen.text_memory[2 * address];
    const uint8_t attribute = screen.text_memory[2 * address + 1];
    const uint32_t background =
        kTables.palette[(attribute >> kAttributeBackgroundShift) & kAttributeBackgroundMask];
    uint32_t foreground = kTables.palette[attribute & kAttributeForegroundMask];
    if ((attribute & ATTRIBUTE_BLINK_BIT) && !blink_on) foreground = background;
    Cell& cell = cells[column];
    cell.background = Pixels4{} + background;
    cell.difference = Pixels4{} + (foreground ^ background);
    cell.glyph = kGlyphBits[character];
    cell.ninth_dot_bit =
        (character >= kLineGraphicsFirst && character <= kLineGraphicsLast) ? 1u : 0u;
  }
}

void draw_scanline(const Cell* cells, int scan, uint32_t* out) {
  for (int column = 0; column < kTextColumns; ++column, out += kCellWidth) {
    const Cell& cell = cells[column];
    const uint8_t bits = cell.glyph[scan];
    Pixels4 left_mask, right_mask;
    std::memcpy(&left_mask, kTables.dot_masks[bits], sizeof left_mask);
    std::memcpy(&right_mask, kTables.dot_masks[bits] + 4, sizeof right_mask);
    const Pixels4 left = cell.background ^ (cell.difference & left_mask);
    const Pixels4 right = cell.background ^ (cell.difference & right_mask);
    std::memcpy(out, &left, sizeof left);  // cells are 36 bytes apart: unaligned stores
    std::memcpy(out + 4, &right, sizeof right);
    out[8] = cell.background[0] ^ (cell.difference[0] & (0u - (bits & cell.ninth_dot_bit)));
  }
}

}  // namespace

void render_text_screen(const TextScreen& screen, uint32_t* pixels) {
  const int preset = screen.preset_row_scan & kScanlineFieldMask;
  const bool blink_on = (screen.frame_number / ATTRIBUTE_BLINK_FRAMES) % 2 == 0;

  // The CRTC compares its address counter with the cursor location; find which row and
  // column of this frame that lands on, if any.
  const bool cursor_shown = !(screen.cursor_start & CURSOR_DISABLE_BIT) &&
                            (screen.frame_number / CURSOR_BLINK_FRAMES) % 2 == 0;
  const int cursor_first = screen.cursor_start & kScanlineFieldMask;
  const int cursor_last = screen.cursor_end & kScanlineFieldMask;
  const unsigned cursor_offset =
      (static_cast<unsigned>(screen.cursor_location) - screen.start_address) % kTextMemoryCells;
  const int cursor_row = cursor_shown ? static_cast<int>(cursor_offset / kTextColumns) : -1;
  const int cursor_column = static_cast<int>(cursor_offset % kTextColumns);

  Cell cells[kTextColumns];
  int y = 0;
  while (y < kScreenHeight) {
    const int row = (preset + y) / kCellHeight;
    const int first_scan = (preset + y) % kCellHeight;
    const int last_scan = std::min(kCellHeight, first_scan + (kScreenHeight - y));
    load_row(screen, row, blink_on, cells);
    for (int scan = first_scan; scan < last_scan; ++scan, ++y) {
      uint32_t* line = pixels + static_cast<long>(y) * kScreenWidth;
      draw_scanline(cells, scan, line);
      if (row == cursor_row && scan >= cursor_first && scan <= cursor_last) {
        // The cursor covers the cell's 8 glyph dots in its foreground colour.
        const unsigned address = (screen.cursor_location % kTextMemoryCells);
        const uint8_t attribute = screen.text_memory[2 * address + 1];
        std::fill_n(line + cursor_column * kCellWidth, kCursorDots,
                    kTables.palette[attribute & kAttributeForegroundMask]);
      }
    }
  }
}

uint32_t vga_palette_rgb(int colour) { return kTables.palette[colour & 15]; }

const uint8_t* glyph_rows(uint8_t character) { return kGlyphBits[character]; }

void scale_to_aspect(const uint32_t* pixels, uint32_t* scaled) {
  for (int y = 0; y < kAspectHeight; ++y) {
    // Nearest source line to the centre of this output line.
    const int source_y = (2 * y + 1) * kScreenHeight / (2 * kAspectHeight);
    std::memcpy(scaled + static_cast<long>(y) * kScreenWidth,
                pixels + static_cast<long>(source_y) * kScreenWidth,
                sizeof(uint32_t) * kScreenWidth);
  }
}

}  // namespace rowscan
