/*
 * Converts text between the driver's 16-bit units and the system's ANSI code page, and maps driver
 * error codes to messages. The converters that fill a caller's buffer cut the text to fit and end
 * it with a zero; the string overload measures the source first and then uses the same conversion.
 */
#include "DriverText.h"

#include <algorithm>
#include <cstring>

#include "win32/codepage.h"

namespace {

// Ordered by code, with code 1 at index 0: a line added or removed in the middle shifts every
// message after it.
constexpr const char* kErrorTexts[] = {
    /*  1 */ "The ZELQ Audio is currently in use by another application.\nQuit the other app and try again.",
    /*  2 */ "The ZELQ Audio Channel is already in use.",
    /*  3 */ "An unknown client ID was passed to the ZELQ Audio driver.",
    /*  4 */
    "No ZELQ Audio device could be found.  Make sure your ZELQ Audio \ndevice  is connected, powered on, and that the "
    "drivers are installed.",
    /*  5 */
    "There is not enough bandwidth available on the \nbus for the ZELQ Audio Device.  Disconnect or turn off other "
    "devices on the \nbus and try again.",
    /*  6 */ "Calls to the ZELQ Audio driver were made in the wrong order.",
    /*  7 */ "Tried to change the state of the ZELQ Audio with audio\nplaying.",
    /*  8 */ "A non-interrupt safe call was made into the ZELQ Audio driver at\ninterrupt level.",
    /*  9 */ "An bad or null object was encountered in the ZELQ Audio driver.",
    /* 10 */ "A bad sample rate was passed into the ZELQ Audio driver.",
    /* 11 */ "A bad parameter was passed in a call to the ZELQ Audio driver.",
    /* 12 */ "An internal logic error was encountered in the ZELQ Audio driver.",
    /* 13 */ "The driver requires more memory.",
    /* 14 */ "The ZELQ Audio driver reported a stream out of bounds error.",
    /* 15 */
    "No ZELQ Audio Device could be found.  Make sure your ZELQ Audio \n device is connected, powered on, and that the "
    "drivers are installed.",
    /* 16 */ "The ZELQ Audio driver detected an invalid driver node.",
    /* 17 */ "The ZELQ Audio driver could not aquire the required resources.",
    /* 18 */ "The ZELQ Audio driver detected an OS error.",
    /* 19 */ "The ZELQ Audio driver is too old for your hardware.",
    /* 20 */ "The ZELQ Audio driver is not compatible with the hardware.",
    /* 21 */ "The ZELQ Audio driver detected a DMA buffer overrun.",
    /* 22 */
    "The ZELQ Audio device can not be configured while audio is running.\n Close all audio applications and try again.",
    /* 23 */ "The ZELQ Audio driver is not compatible with the hardware.  It is not OHCI compliant.",
    /* 24 */ "The ZELQ Audio drivers do not support this operating system.",
    /* 25 */
    "The ZELQ Audio cannot obtain the required \nbandwidth.  Try removing the other devices from the \n network.",
    /* 26 */ "The ZELQ Audio detected a network error.  Please \npower cycle the ZELQ Audio device.",
};
// Ties the table to the upper bound written out in DriverErrorText; change both together.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 26);

// Null text counts as empty, and the limit is tested before the unit is read, so text without a
// terminator is not read past limit.
size_t UnitsBefore(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (text && n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

size_t NarrowDriverText(const char16_t* text, size_t sourceUnits, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  // One byte per unit, so cutting the source cuts the result.
  size_t units = UnitsBefore(text, std::min(sourceUnits, outSize - 1));
  // Stays 0 for empty text, since the Windows call treats a length of zero as an error. It also
  // returns 0 when it fails, which leaves an empty string.
  size_t written = 0;
  if (units > 0)
    written = static_cast<size_t>(
        WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(units), out, static_cast<int>(units), nullptr, nullptr));
  // With an explicit length the call adds no terminator; the outSize - 1 above keeps room for this
  // one.
  out[written] = 0;
  return written;
}

std::string NarrowDriverText(const char16_t* text, size_t sourceUnits) {
  // One byte more than the text for the terminator, which the resize then drops: "Mix" takes 4
  // bytes, 3 are written, and the string ends with size 3.
  std::string out(UnitsBefore(text, sourceUnits) + 1, '\0');
  out.resize(NarrowDriverText(text, sourceUnits, out.data(), out.size()));
  return out;
}

size_t WidenToDriverText(const char* text, char16_t* out, size_t outUnits) {
  if (!out || outUnits == 0) return 0;
  // Widening gives at most one unit per byte, so a limit in bytes also bounds the units written:
  // with outUnits 8, at most 7 bytes are read.
  size_t bytes = text ? strnlen(text, outUnits - 1) : 0;
  size_t written = 0;
  if (bytes > 0)
    written = static_cast<size_t>(
        MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), out, static_cast<int>(bytes)));
  out[written] = 0;
  return written;
}

const char* DriverErrorText(int32_t code) {
  if (code < 1 || code > 26) return nullptr;
  return kErrorTexts[code - 1];
}
