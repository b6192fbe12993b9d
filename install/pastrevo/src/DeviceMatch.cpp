/*
 * Finds a device in an INF in two hops: the first [Manufacturer] line names a models section,
 * whose lines are then searched for a hardware ID.
 */
#include "pastrevo/DeviceMatch.h"

#include <vector>

#include "pastrevo/SetupErrors.h"
#include "zelq/text.h"

namespace pastrevo {
namespace {

// One field of an INF line: its size first, then the field.
DWORD ReadField(const INFCONTEXT& line, DWORD index, std::u16string* text) {
  // The first call has no buffer and only asks for the length. The extra zeroed element keeps the
  // text terminated and the buffer non-empty even for a size of 0.
  DWORD size = 0;
  if (!SetupGetStringFieldW(&line, index, nullptr, 0, &size)) return LastErrorOrFailure();
  std::vector<WCHAR> buffer(size + 1, 0);
  if (!SetupGetStringFieldW(&line, index, buffer.data(), size, nullptr)) return LastErrorOrFailure();
  *text = buffer.data();
  return 0;
}

bool SameId(const std::u16string& a, const std::u16string& b) {
  return zelq::EqualsNoCase(zelq::Utf8FromUtf16(a), zelq::Utf8FromUtf16(b));
}

}  // namespace

DWORD FindDevice(const InfFile& inf, const std::u16string& wanted, DeviceMatch* match) {
  INFCONTEXT manufacturer;
  if (!SetupFindFirstLineW(inf.handle(), u"Manufacturer", nullptr, &manufacturer)) return LastErrorOrFailure();
  std::u16string models;
  if (DWORD e = ReadField(manufacturer, 0, &match->manufacturer)) return e;
  if (DWORD e = ReadField(manufacturer, 1, &models)) return e;

  INFCONTEXT line;
  if (!SetupFindFirstLineW(inf.handle(), models.c_str(), nullptr, &line)) {
    // A models section that is absent or has no lines counts as "no device", the same answer as a
    // search without a hit.
    DWORD e = LastErrorOrFailure();
    return e == ERROR_LINE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : e;
  }
  do {
    DWORD count = SetupGetFieldCount(&line);
    // In "Desc = Install,ID1,ID2" field 0 is Desc and field 1 the install section, so the IDs are
    // fields 2 and 3; the count of 3 leaves out field 0.
    for (DWORD i = 2; i <= count; ++i) {
      std::u16string id;
      if (DWORD e = ReadField(line, i, &id)) return e;
      // A line without IDs names no device.
      if (id.empty() || !(wanted.empty() || SameId(id, wanted))) continue;
      if (DWORD e = ReadField(line, 0, &match->description)) return e;
      // Stores the INF's own spelling, which may differ in case from the wanted ID.
      match->hardwareId = id;
      match->found = true;
      return 0;
    }
  } while (SetupFindNextLine(&line, &line));
  return ERROR_NO_MORE_ITEMS;
}

}  // namespace pastrevo
