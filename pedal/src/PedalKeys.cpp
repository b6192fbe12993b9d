/*
 * Delivers one key edge per call as a single event, through keybd_event or SendInput as chosen at
 * construction; neither path reports a failure.
 */
#include "PedalKeys.h"

#include "windows.h"

void SystemKeySink::Key(uint8_t virtualKey, uint8_t scan, bool extended, bool down) {
  DWORD flags = (down ? 0 : KEYEVENTF_KEYUP) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  if (oldKeyboardPath_) {
    keybd_event(virtualKey, scan, flags, 0);
    return;
  }
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}
