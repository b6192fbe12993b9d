// Built-in modules for LoadLibrary and GetProcAddress.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "win32/errors.h"
#include "win32/gdi.h"
#include "zelq/ansi.h"
#include "zelq/module.h"
#include "zelq/text.h"

namespace zelq {
namespace {

using Exports = std::map<std::string, FARPROC>;

// The exports are a copy taken at load time, so registering, removing or resetting modules later
// does not change what an open handle finds.
struct Loaded {
  std::string name;
  Exports exports;
  int references = 0;
};

// What could be loaded is kept apart from what is loaded now; the lock guards both maps and the
// handle counter.
struct Modules {
  std::mutex lock;
  std::map<std::string, Exports> available;  // by upper-case file name
  std::unordered_map<uintptr_t, Loaded> loaded;
  // Handles are plain numbers, not addresses, and freeing one does not move the counter back.
  uintptr_t next = 0x70000000;
};

std::map<std::string, Exports> Builtins() {
  return {{"MSIMG32.DLL", {{"AlphaBlend", reinterpret_cast<FARPROC>(&::AlphaBlend)}}}};
}

// Built on first use and never deleted, so calls made from static destructors still find it.
Modules& modules() {
  static Modules* m = [] {
    auto* fresh = new Modules;
    fresh->available = Builtins();
    return fresh;
  }();
  return *m;
}

// "C:\Windows\System32\MSIMG32" and "msimg32.dll" name the same module.
std::string Key(std::string name) {
  // The path goes first, so that a dot in a directory name does not stop the extension from being
  // added below.
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  name = UpperAscii(name);
  if (name.find('.') == std::string::npos) name += ".DLL";
  return name;
}

}  // namespace

// Replaces the whole export table if the name is already registered.
void RegisterModule(const std::string& fileName, std::map<std::string, FARPROC> exports) {
  Modules& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  m.available[Key(fileName)] = std::move(exports);
}

void RemoveModule(const std::string& fileName) {
  Modules& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  m.available.erase(Key(fileName));
}

// Handles that are open stay valid; only the set of loadable modules goes back to the built-in
// ones.
void ResetModules() {
  Modules& m = modules();
  std::lock_guard<std::mutex> g(m.lock);
  m.available = Builtins();
}

}  // namespace zelq

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  zelq::Modules& m = zelq::modules();
  std::lock_guard<std::mutex> g(m.lock);
  std::string key = zelq::Key(name);
  auto it = m.available.find(key);
  // Checked even for a module that is already loaded: after RemoveModule a further load fails,
  // while the old handle keeps working.
  if (it == m.available.end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // One handle per module name while it is loaded, as Windows gives.
  for (auto& [value, loaded] : m.loaded)
    if (loaded.name == key) {
      ++loaded.references;
      return reinterpret_cast<HMODULE>(value);
    }
  uintptr_t value = m.next;
  // The first two handles are 0x70000000 and 0x70010000.
  m.next += 0x10000;
  m.loaded[value] = zelq::Loaded{key, it->second, 1};
  return reinterpret_cast<HMODULE>(value);
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The lock is left to LoadLibraryA; std::mutex is not recursive, so taking it here as well would
  // deadlock.
  return LoadLibraryA(zelq::AnsiFromUtf16(name).c_str());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  zelq::Modules& m = zelq::modules();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
  if (it == m.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Lookup by ordinal (a small integer in place of the name) is not offered.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Export names are matched with their exact case, unlike module names.
  auto e = it->second.exports.find(name);
  if (e == it->second.exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return e->second;
}

BOOL FreeLibrary(HMODULE module) {
  zelq::Modules& m = zelq::modules();
  std::lock_guard<std::mutex> g(m.lock);
  auto it = m.loaded.find(reinterpret_cast<uintptr_t>(module));
  if (it == m.loaded.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Two loads need two frees. After the last one the handle is unknown, and loading the module
  // again gives a new value.
  if (--it->second.references == 0) m.loaded.erase(it);
  return TRUE;
}
