// The driver's texts: UTF-16 from and to the programs' 8-bit text in the
// ANSI code page (one byte per UTF-16 unit, '?' for what it lacks), and the
// texts of the driver's error codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Converts driver text into out (outSize bytes): reads up to the text's NUL
// or sourceUnits units, whichever comes first (a driver may leave a full
// buffer unterminated), writes at most outSize - 1 characters and always a
// terminator when outSize > 0. Returns the characters written.
size_t NarrowDriverText(const char16_t* text, size_t sourceUnits, char* out, size_t outSize);
std::string NarrowDriverText(const char16_t* text, size_t sourceUnits);

// Converts 8-bit text into UTF-16 for the driver: at most outUnits - 1 units
// and always a terminator when outUnits > 0. Returns the units written.
size_t WidenToDriverText(const char* text, char16_t* out, size_t outUnits);

// The text of a driver error code (1-26), or null for any other code.
const char* DriverErrorText(int32_t code);
