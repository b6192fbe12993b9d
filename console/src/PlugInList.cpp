#include "PlugInList.h"

#include "PlugInPrefs.h"
#include "zelq/text.h"

namespace {

constexpr size_t kMaxClassIdText = 255;

// The class id named by a plug-in's subkey; false when it names none.
bool ClassIdOf(HKEY list, const char* subkey, CLSID* clsid) {
  PlugInPrefs entry;
  std::string text;
  if (!entry.Open(list, subkey) || !entry.ReadText("clsid", kMaxClassIdText, &text)) return false;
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
