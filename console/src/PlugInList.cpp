#include "PlugInList.h"

#include "PlugInPrefs.h"
#include "zelq/text.h"

namespace {

constexpr size_t kMaxClassIdText = 255;
constexpr size_t kMaxServerPath = 511;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Whether the class is registered with an in-process server whose file is
// there. The first registered class of that id decides.
bool ServerInstalled(const std::string& classIdText) {
  PlugInPrefs classes;
  if (!classes.Open(HKEY_CLASSES_ROOT, "clsid")) return false;
  const std::string wanted = Lower(classIdText);
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(classes.Key(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return false;
    if (Lower(std::string(name, size)) != wanted) continue;
    PlugInPrefs server;
    std::string path;
    return server.Open(classes.Key(), std::string(name, size) + "\\InprocServer32") &&
           server.ReadText("", kMaxServerPath, &path) && !path.empty() &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
}

// The class id named by a plug-in's subkey when its server is installed;
// false otherwise.
bool ClassIdOf(HKEY list, const char* subkey, CLSID* clsid) {
  PlugInPrefs entry;
  std::string text;
  if (!entry.Open(list, subkey) || !entry.ReadText("clsid", kMaxClassIdText, &text)) return false;
  if (!ServerInstalled(text)) return false;
  return SUCCEEDED(CLSIDFromString(zelq::Utf16FromUtf8(text).c_str(), clsid));
}

}  // namespace

PlugInList::PlugInList() {
  comOpened_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  PlugInPrefs list;
  if (!list.Open(HKEY_LOCAL_MACHINE, kPlugInListKey)) return;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD size = sizeof name;
    const LSTATUS status = RegEnumKeyExA(list.Key(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    CLSID clsid{};
    if (!ClassIdOf(list.Key(), name, &clsid)) continue;
    IUnknown* object = nullptr;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, reinterpret_cast<void**>(&object))) &&
        object)
      objects_.push_back({clsid, object});
  }
}

PlugInList::~PlugInList() {
  for (const Entry& entry : objects_) {
    try {
      entry.object->Release();
    } catch (...) {
      // A plug-in's failure while it goes away changes nothing for the console.
    }
  }
  objects_.clear();
  if (comOpened_) CoUninitialize();
}
