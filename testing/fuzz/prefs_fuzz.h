// What the prefs fuzz targets share: the input written where the program
// keeps its prefs, read as at start-up, and what that posted handled before
// the next input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "windows.h"
#include "zelq/paths.h"

namespace zelq::fuzz {

// Prefs: anything with Path() (a Windows path) and Load().
template <class Prefs>
void LoadAsPrefsFile(Prefs& prefs, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(zelq::HostPathFromWindows(prefs.Path()).c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  prefs.Load();
  MSG msg;
  for (int i = 0; i < 64 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

}  // namespace zelq::fuzz
