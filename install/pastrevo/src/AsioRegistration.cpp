/*
 * Writes five registry values for the ASIO driver and the console path, and deletes one old key.
 * RegisterAsioDriver sends each value through WriteText or WriteClassName, which open their key
 * with WritableKey, write once and close it again. No key stays open between values, so a refused
 * one does not hinder the next.
 */
#include "pastrevo/AsioRegistration.h"

#include "install/console_path.h"

namespace pastrevo {
namespace {

const std::u16string kClassKey = std::u16string(u"CLSID\\") + kAsioClsid;
// Built from kClassKey at start-up, so it must stay below it: objects of one source file are
// initialized in the order of their definitions.
const std::u16string kServerKey = kClassKey + u"\\InProcServer32";

// The ASIO driver is registered where 32-bit hosts look.
constexpr REGSAM kAsioView = KEY_WOW64_32KEY;

// Creates or opens a key of a view for writing.
LSTATUS WritableKey(HKEY root, const std::u16string& path, REGSAM view, HKEY* key) {
  DWORD disposition = 0;
  return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_CREATE_SUB_KEY | KEY_SET_VALUE | view, nullptr, key, &disposition);
}

LSTATUS WriteText(HKEY root, const std::u16string& path, REGSAM view, const char16_t* name,
                  const std::u16string& text) {
  HKEY key = nullptr;
  if (LSTATUS rc = WritableKey(root, path, view, &key)) return rc;
  // The size is in bytes and counts the terminator: "Apartment" has 9 characters, so (9 + 1) * 2 =
  // 20 bytes.
  LSTATUS rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

// The class key's name, through the old default-value call.
LSTATUS WriteClassName() {
  HKEY key = nullptr;
  if (LSTATUS rc = WritableKey(HKEY_CLASSES_ROOT, kClassKey, kAsioView, &key)) return rc;
  static constexpr char16_t kName[] = u"Quimbrel";
  LSTATUS rc = RegSetValueW(key, nullptr, REG_SZ, kName, static_cast<DWORD>(std::size(kName) - 1));
  RegCloseKey(key);
  return rc;
}

}  // namespace

void DeleteOldAsioKey() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio"); }

LSTATUS RegisterAsioDriver(const std::u16string& windowsFolder) {
  // Every value is tried; the first refusal is the one told.
  LSTATUS first = ERROR_SUCCESS;
  // Keeps the earliest error: results 0, 5, 0, 2, 0 answer 5.
  auto note = [&](LSTATUS rc) {
    if (!first) first = rc;
  };
  note(WriteText(HKEY_CLASSES_ROOT, kServerKey, kAsioView, nullptr, windowsFolder + u"\\zelq\\qvdaasio3264.drv"));
  note(WriteClassName());
  note(WriteText(HKEY_CLASSES_ROOT, kServerKey, kAsioView, u"ThreadingModel", u"Apartment"));
  note(WriteText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio ASIO\\", kAsioView, u"CLSID", kAsioClsid));
  note(WriteText(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, installers::kConsolePathView, nullptr,
                 windowsFolder + u"\\ZELQ\\"));
  return first;
}

}  // namespace pastrevo
