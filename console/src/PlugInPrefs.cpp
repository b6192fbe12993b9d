/*
 * Holds one registry key at a time and reads or writes text and on/off values in it. Opening or
 * creating a key first closes the one held, and the destructor closes the last, so an object owns
 * at most one handle. The two preference calls use a short-lived object per root: reading stops at
 * the first root with a usable flag, writing tries both.
 */
#include "PlugInPrefs.h"

#include <cstring>
#include <vector>

PlugInPrefs::~PlugInPrefs() { Close(); }

void PlugInPrefs::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

bool PlugInPrefs::Open(HKEY root, const std::string& path) {
  Close();
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key_) == ERROR_SUCCESS) return true;
  // After a failed open the object is empty, so reads return false and Close has nothing to
  // release.
  key_ = nullptr;
  return false;
}

bool PlugInPrefs::Create(HKEY root, const std::string& path) {
  Close();
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                      &key_, nullptr) == ERROR_SUCCESS)
    return true;
  key_ = nullptr;
  return false;
}

bool PlugInPrefs::ReadText(const char* name, size_t maxChars, std::string* text) const {
  if (!key_) return false;
  DWORD type = 0;
  DWORD size = 0;
  // This query fetches just type and size. The limit leaves room for a terminator: with maxChars
  // 255, up to 256 stored bytes pass.
  if (RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > maxChars + 1)
    return false;
  // One byte more than asked for, so that text stored without its
  // terminator still ends inside the buffer.
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  const size_t length = strnlen(buffer.data(), size);
  // With maxChars 255, 256 bytes without a terminator pass the size test but hold one character
  // too many.
  if (length > maxChars) return false;
  text->assign(buffer.data(), length);
  return true;
}

bool PlugInPrefs::ReadFlag(const char* name, bool* on) const {
  if (!key_) return false;
  DWORD type = 0;
  uint32_t value = 0;
  DWORD size = sizeof value;
  // A four-byte binary value is accepted as well as a DWORD, and a nonzero value means on.
  if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof value || (type != REG_DWORD && type != REG_BINARY))
    return false;
  *on = value != 0;
  return true;
}

bool PlugInPrefs::WriteFlag(const char* name, bool on) const {
  const uint32_t value = on ? 1 : 0;
  return key_ &&
         RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
}

static std::string PrefsPath(const std::string& subkey) { return std::string(kSurfacePrefsKey) + "\\" + subkey; }

bool PlugInPrefs::ReadPreference(const std::string& subkey, const char* name) {
  // The user's setting wins; the machine's is used when the user's is missing or is not a flag.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    PlugInPrefs prefs;
    bool on = false;
    if (prefs.Open(root, PrefsPath(subkey)) && prefs.ReadFlag(name, &on)) return on;
  }
  return false;
}

bool PlugInPrefs::WritePreference(const std::string& subkey, const char* name, bool on) {
  // One root is enough for success: a user without rights to the machine key still gets a personal
  // copy.
  bool written = false;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    PlugInPrefs prefs;
    if (prefs.Create(root, PrefsPath(subkey)) && prefs.WriteFlag(name, on)) written = true;
  }
  return written;
}
