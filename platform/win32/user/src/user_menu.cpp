// Menus and menu bars: the menu objects and the calls that edit them.
#include <algorithm>
#include <cstring>

#include "user_menu.h"
#include "user_objects.h"
#include "win32/errors.h"

namespace zelq::user {
namespace {

// Keeps menus in one process-wide handle table and implements the Win32 calls that build, search,
// change and destroy them. The A and W forms convert their text and then share Insert, Remove and
// CopyText. A call that takes an item number plus flags turns it into a menu and index through
// Locate, then works on that entry in place. A submenu is held by handle, so its contents are
// looked up again at each use. The last calls attach a menu to a top-level window and have its
// frame redrawn.
ObjectTable<Menu, HMENU>& menus() {
  // Allocated once on first use and not deleted, so the table still exists while other static
  // objects are being destroyed.
  static auto* t = new ObjectTable<Menu, HMENU>(0x30010);
  return *t;
}

HMENU NewMenu(bool bar) {
  auto m = std::make_shared<Menu>();
  m->bar = bar;
  HMENU h = menus().Insert(m);
  m->handle = h;
  return h;
}

// The menu and index of an item, by position or by command (searching submenus).
struct Location {
  // Shares ownership, so the entry's menu stays alive while a caller works on it, even if its
  // handle leaves the table.
  std::shared_ptr<Menu> menu;
  size_t index = 0;
};

bool Locate(HMENU h, UINT item, UINT flags, Location* out, int depth = 0) {
  auto m = FindMenu(h);
  // The depth limit ends the search when a menu contains itself through its submenus.
  if (!m || depth > 16) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *out = {m, item};
    return true;
  }
  // Looks through this menu's own commands before going down, so a direct item wins over one with
  // the same id in a submenu. Separators and submenu entries are passed over because their id is 0
  // and would otherwise match a search for command 0.
  for (size_t i = 0; i < m->items.size(); ++i)
    if (!m->items[i].popup && !(m->items[i].flags & MF_SEPARATOR) && m->items[i].id == item) {
      *out = {m, i};
      return true;
    }
  for (auto& e : m->items)
    if (e.popup && Locate(e.popup, item, flags, out, depth + 1)) return true;
  return false;
}

bool MakeEntry(UINT flags, UINT_PTR idOrPopup, std::u16string text, MenuEntry* e) {
  // Bits outside this mask, such as MF_BYPOSITION, say how to find an item and are not stored with
  // it.
  e->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT);
  if (flags & MF_POPUP) {
    HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
    // A submenu must exist when it is attached; a bad handle fails the call before the target menu
    // is touched.
    if (!FindMenu(popup)) return false;
    e->popup = popup;
  } else if (!(flags & MF_SEPARATOR)) {
    e->id = idOrPopup;
  }
  if (!(flags & MF_SEPARATOR)) e->text = std::move(text);
  return true;
}

// With append set, position is ignored. Otherwise position is an index under MF_BYPOSITION, or
// else the command id before which the new entry goes.
BOOL Insert(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, std::u16string text, bool append) {
  MenuEntry e;
  if (!MakeEntry(flags, idOrPopup, std::move(text), &e)) return FALSE;
  if (append) {
    auto m = FindMenu(h);
    if (!m) return FALSE;
    m->items.push_back(std::move(e));
    return TRUE;
  }
  if (flags & MF_BYPOSITION) {
    auto m = FindMenu(h);
    if (!m) return FALSE;
    // A position past the end is clamped, so position 9 in a menu of 3 items inserts at index 3.
    size_t at = position >= m->items.size() ? m->items.size() : position;
    m->items.insert(m->items.begin() + static_cast<long>(at), std::move(e));
    return TRUE;
  }
  Location loc;
  if (!Locate(h, position, MF_BYCOMMAND, &loc)) {
    // An unknown command appends, as a position past the end does.
    auto m = FindMenu(h);
    if (!m) return FALSE;
    m->items.push_back(std::move(e));
    return TRUE;
  }
  // The command may have been found in a submenu, so the entry goes into loc.menu, which need not
  // be h.
  loc.menu->items.insert(loc.menu->items.begin() + static_cast<long>(loc.index), std::move(e));
  return TRUE;
}

BOOL Remove(HMENU h, UINT item, UINT flags, bool destroy) {
  Location loc;
  if (!Locate(h, item, flags, &loc)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  // Read before the erase, which makes the entry unavailable. With destroy false the submenu stays
  // valid for the caller to reuse.
  HMENU popup = loc.menu->items[loc.index].popup;
  loc.menu->items.erase(loc.menu->items.begin() + static_cast<long>(loc.index));
  if (destroy && popup) DestroyMenu(popup);
  return TRUE;
}

template <class Char>
int CopyText(const std::basic_string<Char>& text, Char* buffer, int size) {
  // Without a usable buffer the result is the full length, not counting the terminator.
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // One place is kept for the terminator: "Options" into a buffer of 5 gives "Opti" and returns 4.
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

std::shared_ptr<Menu> FindMenu(HMENU handle) {
  auto m = menus().Find(handle);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

bool HasEnabledCommand(HMENU h, UINT_PTR id) {
  Location loc;
  if (!Locate(h, static_cast<UINT>(id), MF_BYCOMMAND, &loc)) return false;
  // Tests the first match alone; the state of the submenu entries leading to it plays no part.
  return !(loc.menu->items[loc.index].flags & (MF_GRAYED | MF_DISABLED));
}

char16_t Mnemonic(const std::u16string& text) {
  // Stops one short of the end, so a trailing "&" marks nothing and text[i + 1] stays in range.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == u'&') {
      // A doubled "&" is a literal one, so "Save && E&xit" gives 'X'.
      if (text[i + 1] == u'&') {
        ++i;
        continue;
      }
      char16_t c = text[i + 1];
      return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    }
  return 0;
}

}  // namespace zelq::user

using namespace zelq::user;

HMENU CreateMenu() { return NewMenu(true); }
HMENU CreatePopupMenu() { return NewMenu(false); }

BOOL DestroyMenu(HMENU h) {
  // Taken out of the table before the submenus are visited, so a menu that contains itself is not
  // destroyed twice.
  auto m = menus().Remove(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  for (auto& e : m->items)
    if (e.popup) DestroyMenu(e.popup);
  return TRUE;
}

BOOL IsMenu(HMENU h) { return menus().Find(h) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  return Insert(h, 0, flags, id, FromAnsi(text), true);
}
BOOL AppendMenuW(HMENU h, UINT flags, UINT_PTR id, LPCWSTR text) {
  return Insert(h, 0, flags, id, FromWide(text), true);
}
BOOL InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
  return Insert(h, position, flags, id, FromAnsi(text), false);
}
BOOL InsertMenuW(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
  return Insert(h, position, flags, id, FromWide(text), false);
}
BOOL DeleteMenu(HMENU h, UINT item, UINT flags) { return Remove(h, item, flags, true); }
BOOL RemoveMenu(HMENU h, UINT item, UINT flags) { return Remove(h, item, flags, false); }

// The check argument carries both the lookup mode and the new state. Returns the previous
// MF_CHECKED bit, or -1 when the item is not found.
DWORD CheckMenuItem(HMENU h, UINT item, UINT check) {
  Location loc;
  if (!Locate(h, item, check, &loc)) return static_cast<DWORD>(-1);
  auto& e = loc.menu->items[loc.index];
  DWORD old = e.flags & MF_CHECKED;
  e.flags = (e.flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU h, UINT item, UINT enable) {
  Location loc;
  if (!Locate(h, item, enable, &loc)) return -1;
  auto& e = loc.menu->items[loc.index];
  UINT old = e.flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so passing it clears both bits.
  e.flags = (e.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  Location loc;
  if (!Locate(h, item, flags, &loc)) return static_cast<UINT>(-1);
  auto& e = loc.menu->items[loc.index];
  if (e.popup) {
    auto sub = FindMenu(e.popup);
    // The item count goes above the low byte: a checked submenu of 3 items gives 0x8 | 0x10 |
    // 0x300 = 0x318.
    return (e.flags & 0xFF) | MF_POPUP | (sub ? static_cast<UINT>(sub->items.size()) << 8 : 0);
  }
  return e.flags;
}

int GetMenuItemCount(HMENU h) {
  auto m = FindMenu(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  auto m = FindMenu(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  auto& e = m->items[static_cast<size_t>(position)];
  // A submenu has no command id, so it gives the same -1 as a bad position.
  if (e.popup) return static_cast<UINT>(-1);
  return static_cast<UINT>(e.id);
}

HMENU GetSubMenu(HMENU h, int position) {
  auto m = FindMenu(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].popup;
}

int GetMenuStringA(HMENU h, UINT item, LPSTR buffer, int size, UINT flags) {
  Location loc;
  if (!Locate(h, item, flags, &loc)) {
    // Leaves an empty string, so a caller that ignores the result does not read old buffer
    // contents.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(ToAnsi(loc.menu->items[loc.index].text), buffer, size);
}

int GetMenuStringW(HMENU h, UINT item, LPWSTR buffer, int size, UINT flags) {
  Location loc;
  if (!Locate(h, item, flags, &loc)) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(loc.menu->items[loc.index].text, buffer, size);
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  auto w = Find(hwnd);
  if (!w || w->child()) return FALSE;
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // A null menu takes the bar away. The menu set before is just replaced, not destroyed.
  w->menu = menu;
  // The client area changes with the bar.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w || w->child()) return nullptr;
  return w->menu;
}

BOOL DrawMenuBar(HWND hwnd) {
  auto w = Find(hwnd);
  if (!w || w->child()) return FALSE;
  InvalidateFrame(*w);
  return TRUE;
}
