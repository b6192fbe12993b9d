// The plug-in host's registry: the list of installed plug-ins and the host's
// preferences.
//
// Preferences live under "SOFTWARE\ZELQ\Dorvel\FireWire Surface Prefs", one
// subkey per plug-in and "GlobalPlugInPrefs" for the host's own, as REG_DWORD
// 0 or 1. Machine-wide keys need an administrator to write, so each value is
// also kept under the same path of HKEY_CURRENT_USER: reads take the user's
// copy first and the machine's otherwise, writes always reach the user's copy
// and the machine's when allowed. A preference that cannot be read is false.
#pragma once
#include <string>

#include "windows.h"

inline constexpr char kPlugInListKey[] = "SOFTWARE\\ZELQ\\Dorvel Control Surface";
inline constexpr char kSurfacePrefsKey[] = "SOFTWARE\\ZELQ\\Dorvel\\FireWire Surface Prefs";
inline constexpr char kGlobalPrefsSubkey[] = "GlobalPlugInPrefs";

// An open registry key, closed when the holder goes out of scope.
class PlugInPrefs {
 public:
  PlugInPrefs() = default;
  ~PlugInPrefs();
  PlugInPrefs(const PlugInPrefs&) = delete;
  PlugInPrefs& operator=(const PlugInPrefs&) = delete;

  // Opens an existing key for reading; false when it cannot.
  bool Open(HKEY root, const std::string& path);
  // Opens or creates a key for setting values; false when it cannot.
  bool Create(HKEY root, const std::string& path);
  HKEY Key() const { return key_; }

  // A text value of at most maxChars characters, whether or not it was
  // stored with its terminator; false when missing, not text or longer.
  bool ReadText(const char* name, size_t maxChars, std::string* text) const;
  // A REG_DWORD (or 4-byte binary) value as non-zero = true; false when missing.
  bool ReadFlag(const char* name, bool* on) const;
  bool WriteFlag(const char* name, bool on) const;

  // A preference of the subkey, false when never stored or unreadable.
  static bool ReadPreference(const std::string& subkey, const char* name);
  // Stores a preference; false when no copy could be written.
  static bool WritePreference(const std::string& subkey, const char* name, bool on);

 private:
  void Close();
  HKEY key_ = nullptr;
};
