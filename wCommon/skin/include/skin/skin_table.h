// Every skin bitmap the two skinned programs register or draw: its size, the
// cells a widget picks out of it, the masks it is blended with, and what it
// is for. The art generator draws from this table and the tests hold the
// generated images to it.
#pragma once
#include <cstdint>
#include <span>

namespace zelq {

// Programs that register a bitmap with their bitmap cache.
enum SkinProgram : uint8_t {
  kSkinConsole = 1,   // Tavelorn
  kSkinTimecode = 2,  // Horadial
};

enum class SkinKind : uint8_t {
  kBitmap,  // colour pixels
  kMask,    // grey levels: white opaque, black transparent, grey partial
};

// What a cell shows. The first four are the button state words.
enum class CellLook : uint8_t {
  kOn,          // state 0
  kOnPressed,   // state 1
  kOff,         // state 2
  kOffPressed,  // state 3
  kDisabled,    // a button's disabled look
  kPlain,       // not a button state: a caption box, an arrow, a lamp
};

// One picture inside a sprite bitmap, at exact pixel offsets.
struct SkinCell {
  int16_t x, y, width, height;
  CellLook look;
  const char* legend;  // text on the button face, "" for none
  const char* what;    // which widget state shows it
};

struct SkinEntry {
  uint16_t id;
  uint16_t width, height;
  SkinKind kind;
  uint8_t programs;  // SkinProgram bits
  // Masks this bitmap is drawn through (first..last, both 0 for none).
  uint16_t maskFirst, maskLast;
  // Regular sprite grid (all 0 when the bitmap is not a grid).
  uint16_t cellWidth, cellHeight, columns, rows;
  // Cells at explicit offsets, for sprites whose cells are not a plain grid.
  std::span<const SkinCell> cells;
  const char* role;
  const char* drawing;
};

// The whole table, ordered by id.
std::span<const SkinEntry> SkinTable();

// The entry of a bitmap id, or null.
const SkinEntry* FindSkinEntry(uint32_t id);

}  // namespace zelq
