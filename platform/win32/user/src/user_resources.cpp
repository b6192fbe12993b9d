// The resource tables of each module and the Load calls over them.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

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

const HINSTANCE kProgramModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

struct Registry {
  std::mutex lock;
  std::map<HINSTANCE, ResourceTables> modules;
  uintptr_t nextModule = 0x10000000;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

HINSTANCE Module(HINSTANCE m) { return m ? m : kProgramModule; }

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

template <class Map>
void Merge(Map& into, const Map& from) {
  for (auto& [id, value] : from) into.insert_or_assign(id, value);
}

template <class Char>
UINT ParseId(const Char* name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (name[0] != '#') return 0;
  UINT v = 0;
  for (const Char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 0xFFFF) return 0;
    v = v * 10 + static_cast<UINT>(*p - '0');
  }
  return v <= 0xFFFF ? v : 0;
}

// Bitmaps made ahead by PrepareBitmaps, until a load takes them (one never
// loaded stays). The thread holds copies of the makers, so it needs nothing
// of the tables; it is joined when the program ends.
struct Prepared {
  struct Entry {
    HINSTANCE module;
    UINT id;
    int width, height;
    std::function<std::vector<uint32_t>()> make;
    bool made = false;
    bool stale = false;  // its module's tables changed since it was asked for
    std::vector<uint32_t> pixels;
  };
  std::mutex lock;
  std::condition_variable madeOne;
  std::list<Entry> entries;  // a load takes its entry out; the rest stay put
  std::thread maker;
  ~Prepared() {
    if (maker.joinable()) maker.join();
  }
};

Prepared& prepared() {
  static Prepared p;
  return p;
}

// The module's tables change: what was made ahead from them is not loaded.
void DropPrepared(HINSTANCE module) {
  Prepared& p = prepared();
  std::lock_guard<std::mutex> g(p.lock);
  for (auto it = p.entries.begin(); it != p.entries.end();) {
    if (it->module != module) {
      ++it;
    } else if (it->made) {
      it = p.entries.erase(it);
    } else {
      it->stale = true;  // the maker still holds it
      ++it;
    }
  }
}

void FinishMaking() {
  Prepared& p = prepared();
  std::thread maker;
  {
    std::lock_guard<std::mutex> g(p.lock);
    maker = std::move(p.maker);
  }
  if (maker.joinable()) maker.join();
}

}  // namespace

void RegisterResources(const ResourceTables& t, HINSTANCE module) {
  DropPrepared(Module(module));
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
  DropPrepared(Module(module));
  // A maker still running calls the cleared tables' functions, whose state
  // the caller may free once this returns.
  FinishMaking();
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.modules.erase(Module(module));
}

HINSTANCE CreateResourceModule() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  HINSTANCE h = reinterpret_cast<HINSTANCE>(r.nextModule);
  r.nextModule += 0x10000;
  r.modules[h];
  return h;
}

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
  if (!t || t->empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> copy = *t;
  return CreateAcceleratorTableW(copy.data(), static_cast<int>(copy.size()));
}

// The pixels made ahead for the bitmap, if any were asked for; waits while
// they are being made.
bool TakePrepared(HINSTANCE module, UINT id, const Image& image, std::vector<uint32_t>* pixels) {
  Prepared& p = prepared();
  std::unique_lock<std::mutex> g(p.lock);
  module = Module(module);
  auto it = std::find_if(p.entries.begin(), p.entries.end(),
                         [&](const Prepared::Entry& e) { return e.module == module && e.id == id && !e.stale; });
  if (it == p.entries.end()) return false;
  p.madeOne.wait(g, [&] { return it->made; });
  const bool fresh = !it->stale && it->width == image.width && it->height == image.height;
  if (fresh) *pixels = std::move(it->pixels);
  p.entries.erase(it);
  return fresh;
}

HBITMAP BuildBitmap(HINSTANCE module, UINT id) {
  const Image* image = FindBitmap(module, id);
  Surface s;
  if (image) {
    s.width = image->width;
    s.height = image->height;
    // Made pixels are moved in: through one conditional expression with the
    // table's own (const) pixels they were copied, a fresh buffer per load.
    if (image->pixels.empty() && image->make) {
      if (!TakePrepared(module, id, *image, &s.pixels)) s.pixels = image->make();
    } else {
      s.pixels = image->pixels;
    }
  }
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() != static_cast<size_t>(s.width) * s.height) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateBitmapFromSurface(std::move(s));
}

template <class Char>
int CopyOut(const std::basic_string<Char>& text, Char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

namespace zelq {

void PrepareBitmaps(HINSTANCE module, const std::vector<UINT>& ids) {
  std::vector<Prepared::Entry> jobs;
  for (UINT id : ids)
    if (const Image* image = FindBitmap(module, id); image && image->pixels.empty() && image->make)
      jobs.push_back({Module(module), id, image->width, image->height, image->make, false, false, {}});
  if (jobs.empty()) return;
  Prepared& p = prepared();
  std::unique_lock<std::mutex> g(p.lock);
  // One maker at a time: a later batch waits for the earlier to end.
  if (p.maker.joinable()) {
    std::thread earlier = std::move(p.maker);
    g.unlock();
    earlier.join();
    g.lock();
  }
  std::vector<Prepared::Entry*> queued;
  for (Prepared::Entry& job : jobs) queued.push_back(&p.entries.emplace_back(std::move(job)));
  auto make = [&p, queued] {
    for (Prepared::Entry* e : queued) {
      std::function<std::vector<uint32_t>()> make;
      {
        std::lock_guard<std::mutex> g(p.lock);
        make.swap(e->make);
      }
      std::vector<uint32_t> pixels = make();
      std::lock_guard<std::mutex> g(p.lock);
      e->pixels = std::move(pixels);
      e->made = true;
      p.madeOne.notify_all();
    }
  };
  try {
    p.maker = std::thread(make);
  } catch (const std::system_error&) {
    // No thread: nothing is made ahead, and no load may wait for it.
    for (Prepared::Entry* e : queued)
      p.entries.remove_if([e](const Prepared::Entry& other) { return &other == e; });
  }
}

}  // namespace zelq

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
