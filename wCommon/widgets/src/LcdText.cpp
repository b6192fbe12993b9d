/*
 * Wraps plain text in a counted string just for one SetText call.
 */
#include "LcdText.h"

#include "CFString.h"

void SendLcdText(LCDClient& display, const char* text, uint32_t mask) {
  CFString* line = CFString::Create(text);
  display.SetText(line, mask);
  CFString::Release(line);
}
