// The skin bitmaps as bitmap resources of a program, so that LoadBitmap
// finds them by id as the bitmap cache expects.
#pragma once
#include <cstdint>

#include "windows.h"
#include "zelq/resources.h"

// Adds every skin bitmap (and mask) that one of the programs uses
// (SkinProgram bits) to the tables.
void AddSkinBitmaps(zelq::ResourceTables& tables, uint8_t programs);
// Registers them with the module's resources (the program's own for null).
void RegisterSkinBitmaps(uint8_t programs, HINSTANCE module = nullptr);
