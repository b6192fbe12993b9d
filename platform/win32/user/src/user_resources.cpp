// The resource tables of each module and the Load calls over them.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "user_internal.h"
#include "user_objects.h"
#include "win32/errors.h"
#include "win32/module.h"
#include "zelq/ansi.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"
#include "zelq/text.h"

namespace zelq {
namespace {

// Keeps the strings, dialogs, menus, accelerators, icons and bitmaps of each module in one locked
// registry, and makes string copies, menus, accelerator tables and bitmaps from them. Data enters
// through RegisterResources, which merges it by id, and is read back through Lookup, which the
// typed Find functions wrap. The exported Load calls turn a name into a number, find the entry
// under it and build a new object from that entry. A null module stands for the program's own
// module on every path, and id 0 is the answer for a name that holds no number.
const HINSTANCE kProgramModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

struct Registry {
  std::mutex lock;
  std::map<HINSTANCE, ResourceTables> modules;
  // Made-up handles start far above kProgramModule and step by 0x10000: the first is 0x10000000,
  // the next 0x10010000. None is given out twice, even after ClearResources.
  uintptr_t nextModule = 0x10000000;
};

Registry& registry() {
  // Built on first use and never destroyed, so static constructors and code that runs at exit can
  // both reach it.
  static Registry* r = new Registry;
  return *r;
}

HINSTANCE Module(HINSTANCE m) { return m ? m : kProgramModule; }

// The member pointer picks the table, so one body serves all six kinds. The result points into the
// registry and the lock is gone on return: it holds only while the entry is neither replaced nor
// cleared, which is why the builders below work from a copy.
template <class Map>
const typename Map::mapped_type* Lookup(HINSTANCE module, UINT id, Map ResourceTables::*table) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto m = r.modules.find(Module(module));
  if (m == r.modules.end()) return nullptr;
  auto& map = m->second.*table;
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

// An id already present takes the new value; ids that are absent from the new tables stay as they
// were.
template <class Map>
void Merge(Map& into, const Map& from) {
  for (auto& [id, value] : from) into.insert_or_assign(id, value);
}

// Accepts a number packed in the pointer or text such as "#12". Plain names, a bare "#", stray
// characters and numbers over 65535 all give 0: "#70000" is read to its end and then refused.
template <class Char>
UINT ParseId(const Char* name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] != '#') return 0;
  UINT v = 0;
  for (const Char* p = name + 1; *p; ++p) {
    // Testing v before the multiplication keeps it at 655359 or less, so a long run of digits
    // cannot wrap round to a valid id.
    if (*p < '0' || *p > '9' || v > 0xFFFF) return 0;
    v = v * 10 + static_cast<UINT>(*p - '0');
  }
  return v <= 0xFFFF ? v : 0;
}

}  // namespace

void RegisterResources(const ResourceTables& t, HINSTANCE module) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  ResourceTables& into = r.modules[Module(module)];
  Merge(into.strings, t.strings);
  Merge(into.dialogs, t.dialogs);
  Merge(into.menus, t.menus);
  Merge(into.accelerators, t.accelerators);
  Merge(into.icons, t.icons);
  Merge(into.bitmaps, t.bitmaps);
}

void ClearResources(HINSTANCE module) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.modules.erase(Module(module));
}

HINSTANCE CreateResourceModule() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  HINSTANCE h = reinterpret_cast<HINSTANCE>(r.nextModule);
  r.nextModule += 0x10000;
  // Indexing alone creates the empty entry.
  r.modules[h];
  return h;
}

// The tables are built before RegisterResources takes the lock, so the builder may itself use the
// registry.
ResourceRegistrar::ResourceRegistrar(const std::function<ResourceTables()>& build, HINSTANCE module) {
  RegisterResources(build(), module);
}

const DialogTemplate* FindDialog(HINSTANCE m, UINT id) { return Lookup(m, id, &ResourceTables::dialogs); }
const MenuTemplate* FindMenu(HINSTANCE m, UINT id) { return Lookup(m, id, &ResourceTables::menus); }
const std::vector<ACCEL>* FindAccelerators(HINSTANCE m, UINT id) {
  return Lookup(m, id, &ResourceTables::accelerators);
}
const std::string* FindString(HINSTANCE m, UINT id) { return Lookup(m, id, &ResourceTables::strings); }
const Image* FindIcon(HINSTANCE m, UINT id) { return Lookup(m, id, &ResourceTables::icons); }
const Image* FindBitmap(HINSTANCE m, UINT id) { return Lookup(m, id, &ResourceTables::bitmaps); }

UINT ResourceId(LPCSTR name) { return ParseId(name); }
UINT ResourceId(LPCWSTR name) { return ParseId(name); }

}  // namespace zelq

using namespace zelq;

namespace {

void AppendItems(HMENU menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    std::u16string text = Utf16FromUtf8(item.text);
    if (item.flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      AppendItems(sub, item.items);
      // A popup passes its submenu's handle where a plain item passes its id. The separator bit is
      // dropped because an entry cannot be both.
      AppendMenuW(menu, (item.flags & ~MF_SEPARATOR) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
    } else {
      AppendMenuW(menu, item.flags, item.id, text.c_str());
    }
  }
}

HMENU BuildMenu(HINSTANCE module, UINT id) {
  const MenuTemplate* t = FindMenu(module, id);
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  MenuTemplate copy = *t;  // the tables may change while we build
  HMENU menu = CreateMenu();
  AppendItems(menu, copy.items);
  return menu;
}

HACCEL BuildAccelerators(HINSTANCE module, UINT id) {
  const std::vector<ACCEL>* t = FindAccelerators(module, id);
  // An empty table is reported just like a missing one.
  if (!t || t->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> copy = *t;
  return CreateAcceleratorTableW(copy.data(), static_cast<int>(copy.size()));
}

HBITMAP BuildBitmap(HINSTANCE module, UINT id) {
  const Image* image = FindBitmap(module, id);
  Surface s;
  if (image) {
    s.width = image->width;
    s.height = image->height;
    // Made pixels are moved in: through one conditional expression with the
    // table's own (const) pixels they were copied, a fresh buffer per load.
    if (image->pixels.empty() && image->make)
      s.pixels = image->make();
    else
      s.pixels = image->pixels;
  }
  // The pixel count must match the size exactly: an image of 16 by 16 needs 256 entries. The cast
  // makes the product a size_t, so it does not overflow int.
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() != static_cast<size_t>(s.width) * s.height) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateBitmapFromSurface(std::move(s));
}

// The size counts the terminator: ten characters into a buffer of four copies three, ends them
// with a zero and returns 3.
template <class Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

// Only the null name has an answer; modules made by CreateResourceModule are known by handle, not
// by name.
HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return kProgramModule;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return kProgramModule;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

namespace {
template <class Char, class Convert>
int LoadStringAs(HINSTANCE instance, UINT id, Char* buffer, int size, Convert convert) {
  const std::string* s = FindString(instance, id);
  if (!s) {
    // The buffer is emptied even on failure, so a caller that ignores the result reads an empty
    // string. An empty resource also returns 0, but without setting the last error.
    if (buffer && size > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return CopyOut(convert(*s), buffer, size);
}
}  // namespace

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  return LoadStringAs(instance, id, buffer, size, [](const std::string& s) { return AnsiFromUtf8(s); });
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  return LoadStringAs(instance, id, buffer, size, [](const std::string& s) { return Utf16FromUtf8(s); });
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) { return BuildMenu(instance, ResourceId(name)); }
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) { return BuildMenu(instance, ResourceId(name)); }
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) { return BuildAccelerators(instance, ResourceId(name)); }
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) { return BuildAccelerators(instance, ResourceId(name)); }
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) { return BuildBitmap(instance, ResourceId(name)); }
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) { return BuildBitmap(instance, ResourceId(name)); }
