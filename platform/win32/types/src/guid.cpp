/*
 * Turns GUIDs into braced text and back, keeping no state. Parsing collects 16 bytes in the order
 * of the text and builds the fields by shifts, so the result does not depend on the byte order of
 * the host. The target is written only once the whole text has passed, so a refused text leaves it
 * unchanged.
 */
#include "zelq/guid.h"

#include <cstdio>

namespace zelq {

std::string GuidText(const GUID& g) {
  // 38 characters and the terminating zero.
  char text[39];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool ParseGuid(const std::string& text, GUID* guid) {
  // Positions of the hex digits between "{", the dashes and "}".
  static constexpr int kDashes[] = {9, 14, 19, 24};
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  uint8_t bytes[16];
  int n = 0;
  for (size_t i = 1; i < 37;) {
    bool dash = false;
    for (int d : kDashes) dash = dash || static_cast<int>(i) == d;
    if (dash) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    auto digit = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    // The groups have even lengths, so a pair never straddles a dash; the last pair is at 35 and
    // 36, before the brace.
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  guid->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return true;
}

}  // namespace zelq
