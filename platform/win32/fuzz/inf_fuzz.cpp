// An INF file, opened and read through the SetupAPI calls the installers
// make: every line and field of the sections it names, its class and, for
// a third of the INFs that open (the store's calls rewrite the machine's
// files and are slow), its copy into the store and out again and a driver
// update over it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "win32/newdev.h"
#include "win32/setupapi.h"
#include "windows.h"

namespace {

void ReadSection(HINF inf, const std::u16string& section) {
  INFCONTEXT line;
  if (!SetupFindFirstLineW(inf, section.c_str(), nullptr, &line)) return;
  for (int n = 0; n < 256; ++n) {
    DWORD fields = SetupGetFieldCount(&line);
    for (DWORD i = 0; i <= fields + 1 && i < 32; ++i) {
      DWORD needed = 0;
      if (!SetupGetStringFieldW(&line, i, nullptr, 0, &needed)) continue;
      std::vector<char16_t> text(needed ? needed : 1);
      SetupGetStringFieldW(&line, i, text.data(), needed, &needed);
      char16_t small[4];
      SetupGetStringFieldW(&line, i, small, 4, &needed);
    }
    if (!SetupFindNextLine(&line, &line)) break;
  }
  // A key lookup as the installers make them.
  SetupFindFirstLineW(inf, section.c_str(), u"Class", &line);
}

// The section names the input writes, as UTF-16 of their bytes.
std::vector<std::u16string> SectionNames(const std::string& text) {
  std::vector<std::u16string> names = {u"Version", u"Strings", u"Manufacturer", u"DefaultInstall"};
  for (size_t at = text.find('['); at != std::string::npos && names.size() < 16; at = text.find('[', at + 1)) {
    size_t end = text.find_first_of("]\r\n", at + 1);
    if (end == std::string::npos || end - at > 64) continue;
    std::u16string name;
    for (size_t i = at + 1; i < end; ++i) name.push_back(static_cast<unsigned char>(text[i]));
    names.push_back(name);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = zelq::fuzz::ScratchRoot() / "drive_c";
  static bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FILE* f = std::fopen((folder / "fuzz.inf").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const char16_t* path = u"C:\\fuzz.inf";
  UINT errorLine = 0;
  HINF inf = SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, &errorLine);
  const bool opened = inf != INVALID_HANDLE_VALUE;
  if (opened) {
    for (const std::u16string& name : SectionNames(text)) ReadSection(inf, name);
    SetupCloseInfFile(inf);
  }
  GUID cls;
  char16_t className[32];
  DWORD needed = 0;
  SetupDiGetINFClassW(path, &cls, className, 32, &needed);
  if (!opened || size % 3 != 0) return 0;
  char16_t stored[MAX_PATH];
  PWSTR component = nullptr;
  if (SetupCopyOEMInfW(path, nullptr, SPOST_NONE, 0, stored, MAX_PATH, &needed, &component) && component)
    SetupUninstallOEMInfW(component, SUOI_FORCEDELETE, nullptr);
  BOOL reboot = FALSE;
  UpdateDriverForPlugAndPlayDevicesW(nullptr, u"ROOT\\FUZZ", path, 0, &reboot);
  return 0;
}
