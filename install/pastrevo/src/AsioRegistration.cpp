#include "pastrevo/AsioRegistration.h"

#include "install/console_path.h"

namespace pastrevo {
namespace {

const std::u16string kClassKey = std::u16string(u"CLSID\\") + kAsioClsid;
const std::u16string kServerKey = kClassKey + u"\\InProcServer32";

// The ASIO driver is registered where 32-bit hosts look.
constexpr REGSAM kAsioView = KEY_WOW64_32KEY;

// Creates or opens a key of a view for writing; null when it cannot.
HKEY WritableKey(HKEY root, const std::u16string& path, REGSAM view) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_CREATE_SUB_KEY | KEY_SET_VALUE | view, nullptr, &key, &disposition);
  return rc == ERROR_SUCCESS ? key : nullptr;
}

bool WriteText(HKEY root, const std::u16string& path, REGSAM view, const char16_t* name, const std::u16string& text) {
  HKEY key = WritableKey(root, path, view);
  if (!key) return false;
  LSTATUS rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// The class key's name, through the old default-value call.
bool WriteClassName() {
  HKEY key = WritableKey(HKEY_CLASSES_ROOT, kClassKey, kAsioView);
  if (!key) return false;
  static constexpr char16_t kName[] = u"Quimbrel";
  LSTATUS rc = RegSetValueW(key, nullptr, REG_SZ, kName, static_cast<DWORD>(std::size(kName) - 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace

void DeleteOldAsioKey() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio"); }

bool RegisterAsioDriver(const std::u16string& windowsFolder) {
  bool ok = WriteText(HKEY_CLASSES_ROOT, kServerKey, kAsioView, nullptr, windowsFolder + u"\\zelq\\qvdaasio3264.drv");
  ok = WriteClassName() && ok;
  ok = WriteText(HKEY_CLASSES_ROOT, kServerKey, kAsioView, u"ThreadingModel", u"Apartment") && ok;
  ok = WriteText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ASIO\\ZELQ Audio ASIO\\", kAsioView, u"CLSID", kAsioClsid) && ok;
  ok = WriteText(HKEY_LOCAL_MACHINE, installers::kConsolePathKey, installers::kConsolePathView, nullptr,
                 windowsFolder + u"\\ZELQ\\") &&
       ok;
  return ok;
}

}  // namespace pastrevo
