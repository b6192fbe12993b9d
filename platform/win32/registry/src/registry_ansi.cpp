// The A forms: names and text values in the ANSI code page.
#include <cstring>
#include <optional>

#include "registry_ops.h"
#include "win32/errors.h"
#include "zelq/ansi.h"

using namespace zelq::reg;

namespace {

// A name as UTF-16, keeping null apart from empty.
class WideName {
 public:
  explicit WideName(LPCSTR text) {
    if (text) text_ = zelq::Utf16FromAnsi(text);
  }
  // The pointer leads into this object, so it stands only while the WideName lives. A temporary
  // made in a call's argument list lasts until that call has returned.
  const char16_t* get() const { return text_ ? text_->c_str() : nullptr; }

 private:
  std::optional<std::u16string> text_;
};

// Text values travel as the code page's bytes, everything else as it is.
std::vector<uint8_t> AnsiForm(const StoredValue& value) {
  if (!IsText(value.type)) return value.data;
  // Counts whole UTF-16 units, so an odd last byte is dropped: 5 stored bytes give 2 units.
  // Terminators inside the data are units like the others and go into the conversion too.
  std::u16string units(value.data.size() / 2, u'\0');
  if (!units.empty()) memcpy(units.data(), value.data.data(), units.size() * 2);
  std::string ansi = zelq::AnsiFromUtf16(units);
  return std::vector<uint8_t>(ansi.begin(), ansi.end());
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                        const LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
  // The class string is accepted but not passed on: the W form gets null in its place.
  return RegCreateKeyExW(key, WideName(subKey).get(), reserved, nullptr, options, access, security, result,
                         disposition);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  return RegOpenKeyExW(key, WideName(subKey).get(), options, access, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  // The whole value is read before the caller's size is looked at, since the size protocol must
  // count the converted bytes and not the stored UTF-16 ones.
  if (LSTATUS rc = ReadValue(key, WideName(name).get(), &value)) return rc;
  return CopyOut(AnsiForm(value), value.type, type, data, size);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_NOACCESS;
  if (!IsText(type)) return RegSetValueExW(key, WideName(name).get(), reserved, type, data, size);
  // The view takes its length from size and does not stop at a null, so the inner terminators of a
  // REG_MULTI_SZ reach the conversion.
  std::u16string wide = zelq::Utf16FromAnsi(std::string_view(reinterpret_cast<const char*>(data), size));
  return RegSetValueExW(key, WideName(name).get(), reserved, type, reinterpret_cast<const BYTE*>(wide.data()),
                        static_cast<DWORD>(wide.size() * sizeof(char16_t)));
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD classSize, _FILETIME* lastWrite) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  char16_t wide[256];  // the longest key name and its terminator
  DWORD wideSize = 256;
  if (LSTATUS rc = RegEnumKeyExW(key, index, wide, &wideSize, reserved, nullptr, nullptr, lastWrite)) return rc;
  std::string ansi = zelq::AnsiFromUtf16(std::u16string_view(wide, wideSize));
  // The terminator needs room as well: a name of 5 bytes asks for a *nameSize of at least 6, and
  // success then reports 5. Too small a buffer leaves both name and *nameSize as they were.
  if (ansi.size() + 1 > *nameSize) return ERROR_MORE_DATA;
  memcpy(name, ansi.c_str(), ansi.size() + 1);
  *nameSize = static_cast<DWORD>(ansi.size());
  // The class is reported as empty text without asking the W form for it. The terminator is
  // written only when the caller's buffer has room for it.
  if (keyClass && classSize && *classSize) *keyClass = 0;
  if (classSize) *classSize = 0;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return RegDeleteKeyW(key, WideName(subKey).get()); }

LSTATUS RegDeleteKeyExA(HKEY key, LPCSTR subKey, REGSAM access, DWORD reserved) {
  return RegDeleteKeyExW(key, WideName(subKey).get(), access, reserved);
}

LSTATUS RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size) {
  if (type != REG_SZ || !data) return ERROR_INVALID_PARAMETER;
  return RegSetValueW(key, WideName(subKey).get(), type, WideName(data).get(), size);
}

LSTATUS RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  if (LSTATUS rc = ReadDefaultValue(key, WideName(subKey).get(), &value)) return rc;
  return CopyOutLegacy(AnsiForm(value), data, size);
}
