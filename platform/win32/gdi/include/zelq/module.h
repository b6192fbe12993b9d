// The stand-in's built-in modules behind LoadLibrary and GetProcAddress.
#pragma once
#include <map>
#include <string>

#include "win32/module.h"

namespace zelq {

// Adds or replaces a module under its file name (e.g. "msimg32.dll"). A
// replacement with fewer exports or RemoveModule simulate a damaged
// installation; handles already loaded keep the exports they had.
void RegisterModule(const std::string& fileName, std::map<std::string, FARPROC> exports);
void RemoveModule(const std::string& fileName);
// Puts back the modules the stand-in starts with.
void ResetModules();

}  // namespace zelq
