/*
 * Converts between the driver's UTF-16 text and single-byte Western code page text, and maps error
 * codes to messages. Both directions share one table for bytes 0x80-0x9F, so any byte string that
 * is widened and then narrowed comes back unchanged. The converters stop at a terminator or when
 * the output is full, and they terminate whatever they wrote. The std::string overload measures
 * its input first and then leaves the conversion to the buffer overload.
 */
#include "DriverText.h"

#include <cstring>

namespace {

// Bytes 0x80-0x9F of the Western code page; the five it leaves undefined map
// to the same C1 code points both ways.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII and 0xA0-0xFF keep their value; other units are searched for in the table, whose index
// gives the byte. 0x20AC sits at index 0 and becomes 0x80, 0x2122 at index 25 becomes 0x99, and a
// unit not found becomes '?'.
char NarrowUnit(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

constexpr const char* kErrorTexts[] = {
    /*  1 */ "The ZELQ Audio is currently in use by another application.\nQuit the other app and try again.",
    /*  2 */ "The ZELQ Audio Channel is already in use.",
    /*  3 */ "An unknown client ID was passed to the ZELQ Audio driver.",
    /*  4 */ "No ZELQ Audio device could be found.  Make sure your ZELQ Audio \ndevice  is connected, powered on, and that the drivers are installed.",
    /*  5 */ "There is not enough bandwidth available on the \nbus for the ZELQ Audio Device.  Disconnect or turn off other devices on the \nbus and try again.",
    /*  6 */ "Calls to the ZELQ Audio driver were made in the wrong order.",
    /*  7 */ "Tried to change the state of the ZELQ Audio with audio\nplaying.",
    /*  8 */ "A non-interrupt safe call was made into the ZELQ Audio driver at\ninterrupt level.",
    /*  9 */ "An bad or null object was encountered in the ZELQ Audio driver.",
    /* 10 */ "A bad sample rate was passed into the ZELQ Audio driver.",
    /* 11 */ "A bad parameter was passed in a call to the ZELQ Audio driver.",
    /* 12 */ "An internal logic error was encountered in the ZELQ Audio driver.",
    /* 13 */ "The driver requires more memory.",
    /* 14 */ "The ZELQ Audio driver reported a stream out of bounds error.",
    /* 15 */ "No ZELQ Audio Device could be found.  Make sure your ZELQ Audio \n device is connected, powered on, and that the drivers are installed.",
    /* 16 */ "The ZELQ Audio driver detected an invalid driver node.",
    /* 17 */ "The ZELQ Audio driver could not aquire the required resources.",
    /* 18 */ "The ZELQ Audio driver detected an OS error.",
    /* 19 */ "The ZELQ Audio driver is too old for your hardware.",
    /* 20 */ "The ZELQ Audio driver is not compatible with the hardware.",
    /* 21 */ "The ZELQ Audio driver detected a DMA buffer overrun.",
    /* 22 */ "The ZELQ Audio device can not be configured while audio is running.\n Close all audio applications and try again.",
    /* 23 */ "The ZELQ Audio driver is not compatible with the hardware.  It is not OHCI compliant.",
    /* 24 */ "The ZELQ Audio drivers do not support this operating system.",
    /* 25 */ "The ZELQ Audio cannot obtain the required \nbandwidth.  Try removing the other devices from the \n network.",
    /* 26 */ "The ZELQ Audio detected a network error.  Please \npower cycle the ZELQ Audio device.",
};
// Ties the table's size to the upper bound that DriverErrorText checks; change both together.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 26);

}  // namespace

// Returns the bytes written without the terminator. With outSize 4, "ABCDE" gives "ABC" and 3. A
// null text gives an empty string, while a null or zero-sized out is left alone.
size_t NarrowDriverText(const char16_t* text, size_t sourceUnits, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  size_t written = 0;
  for (size_t i = 0; text && i < sourceUnits && text[i] != 0 && written + 1 < outSize; ++i) {
    char16_t c = text[i];
    // A surrogate pair is one character the code page lacks.
    if (IsHighSurrogate(c) && i + 1 < sourceUnits && IsLowSurrogate(text[i + 1])) ++i;
    // For a pair, c still holds the high half, so the two units yield a single '?'; an unpaired
    // half yields one too.
    out[written++] = IsHighSurrogate(c) || IsLowSurrogate(c) ? '?' : NarrowUnit(c);
  }
  out[written] = 0;
  return written;
}

std::string NarrowDriverText(const char16_t* text, size_t sourceUnits) {
  size_t length = 0;
  while (text && length < sourceUnits && text[length] != 0) ++length;
  // A unit never yields more than one byte, so length + 1 has room for all of them and the
  // terminator. The resize drops that terminator and the bytes saved by surrogate pairs.
  std::string out(length + 1, '\0');
  out.resize(NarrowDriverText(text, length, out.data(), out.size()));
  return out;
}

size_t WidenToDriverText(const char* text, char16_t* out, size_t outUnits) {
  if (!out || outUnits == 0) return 0;
  size_t written = 0;
  for (size_t i = 0; text && text[i] != 0 && written + 1 < outUnits; ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the table range.
    auto b = static_cast<unsigned char>(text[i]);
    out[written++] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : static_cast<char16_t>(b);
  }
  out[written] = 0;
  return written;
}

// Codes start at 1 and the table at 0, so code 13 reads entry 12. Zero, negative and larger codes
// give null, which callers must handle.
const char* DriverErrorText(int32_t code) {
  if (code < 1 || code > 26) return nullptr;
  return kErrorTexts[code - 1];
}
