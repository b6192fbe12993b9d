// Showing menus: popup windows, the modal loop that tracks them (popup menus
// and the menu bar's drop-downs) and the menu bar in the frame.
#include <algorithm>
#include <memory>

#include "user_menu.h"
#include "win32/errors.h"
#include "zelq/automation.h"

namespace zelq::user {
namespace {

// Shows menus and runs the modal loop that lets the user pick from them. TrackPopupMenuEx and
// TrackMenuBar fill a Tracker and hand it to Track, which opens the first popup, captures the
// mouse and reads messages until something is chosen or the menu is dismissed. Mouse and key
// handling go through SetHot, Choose and OpenBarItem, which open and close popups on the Tracker's
// stack of levels, one per open window. Track returns the command id, or 0 for none, and its
// caller posts WM_COMMAND or returns the id. The bar's layout and painting live here too, since
// they read the same Tracker to highlight the open title.
constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kBorder = 3;
constexpr int kCheckColumn = 18;
constexpr int kArrowColumn = 18;
constexpr int kBarPadding = 7;

// Width of a menu text as drawn ("&" prefixes taken out).
int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT draws nothing; it grows r to the size the text would take.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return Width(r);
}

// Without a tab, find gives npos and the whole text is the label. "Open\tCtrl+O" splits into
// "Open" and "Ctrl+O".
std::u16string Label(const std::u16string& text) { return text.substr(0, text.find(u'\t')); }
std::u16string Shortcut(const std::u16string& text) {
  size_t tab = text.find(u'\t');
  return tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

// Grayed items count as selectable: they can be highlighted, and Choose refuses them through
// Enabled.
bool Selectable(const MenuEntry& e) { return !(e.flags & MF_SEPARATOR); }
bool Enabled(const MenuEntry& e) { return !(e.flags & (MF_GRAYED | MF_DISABLED)); }

// A memory DC with the menu font selected, for measuring text before a window exists. The members
// initialise in this order, so dc must stay ahead of old.
struct MeasureDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, UiFont());
  ~MeasureDC() {
    // The font is selected out first, so the DC is not deleted while still holding it.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

// One open popup window.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  // Index of the highlighted row, or -1 for none.
  int hot = -1;
  std::vector<RECT> items;  // client coordinates
  SIZE size{};
};

// State of one tracking session. It lives on the stack of the function that calls Track, and
// levels runs from the first popup to the deepest submenu.
struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  HMENU bar = nullptr;  // tracking the menu bar of owner
  int barItem = -1;
  std::vector<std::unique_ptr<Level>> levels;
  bool done = false;
  // The picked command; 0 means nothing was picked, so an item whose id is 0 ends the menu like a
  // dismissal.
  UINT_PTR chosen = 0;
  // A menu opened by a press that is still held: that press's release
  // chooses only once the pointer went onto a row. A popup opened over the
  // pointer would otherwise take the row under it on a plain click.
  int heldButton = 0;  // VK_LBUTTON, VK_RBUTTON or 0
  POINT pressedAt{};
  bool movedOntoRow = false;
};

// The session running on this thread, or null. It blocks a second menu, tells the bar painting
// which title is open and lets EndMenu reach the loop.
thread_local Tracker* t_tracker = nullptr;

void Layout(Level& l) {
  auto m = FindMenu(l.menu);
  // Cleared before the lookup, so a menu that has gone leaves no stale rows.
  l.items.clear();
  if (!m) return;
  MeasureDC measure;
  int labelWidth = 0, shortcutWidth = 0;
  for (auto& e : m->items) {
    labelWidth = std::max(labelWidth, TextWidth(measure.dc, Label(e.text)));
    shortcutWidth = std::max(shortcutWidth, TextWidth(measure.dc, Shortcut(e.text)));
  }
  // The columns are check mark, label, a 24 pixel gap with the shortcuts if there are some, and
  // arrow. A 60 wide label with a 40 wide shortcut gives 18 + 60 + 24 + 40 + 18 = 160.
  int width = kCheckColumn + labelWidth + (shortcutWidth ? 24 + shortcutWidth : 0) + kArrowColumn;
  width = std::max(width, 80);
  int y = kBorder;
  for (auto& e : m->items) {
    int h = (e.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    // One rectangle per entry, separators included, so a row index is also the index into the
    // menu's items. Item, separator, item occupy 3 to 21, 21 to 29 and 29 to 47, and the popup is
    // 50 high.
    l.items.push_back({kBorder, y, kBorder + width, y + h});
    y += h;
  }
  l.size = {width + 2 * kBorder, y + kBorder};
}

void Fill(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

void PaintPopup(HWND h, HDC dc) {
  auto* l = reinterpret_cast<Level*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  RECT all;
  GetClientRect(h, &all);
  Fill(dc, all, COLOR_MENU);
  // A raised border.
  Fill(dc, {0, 0, all.right, 1}, COLOR_3DLIGHT);
  Fill(dc, {0, 0, 1, all.bottom}, COLOR_3DLIGHT);
  Fill(dc, {1, 1, all.right - 1, 2}, COLOR_3DHIGHLIGHT);
  Fill(dc, {1, 1, 2, all.bottom - 1}, COLOR_3DHIGHLIGHT);
  Fill(dc, {0, all.bottom - 1, all.right, all.bottom}, COLOR_3DDKSHADOW);
  Fill(dc, {all.right - 1, 0, all.right, all.bottom}, COLOR_3DDKSHADOW);
  Fill(dc, {1, all.bottom - 2, all.right - 1, all.bottom - 1}, COLOR_3DSHADOW);
  Fill(dc, {all.right - 2, 1, all.right - 1, all.bottom - 1}, COLOR_3DSHADOW);
  // The user data is set after the window is created, so a paint before that finds no Level and
  // draws just the background and border.
  auto m = l ? FindMenu(l->menu) : nullptr;
  if (!m) return;
  HGDIOBJ oldFont = SelectObject(dc, UiFont());
  SetBkMode(dc, TRANSPARENT);
  // Both bounds are checked because the menu's items can change after Layout measured them.
  for (size_t i = 0; i < m->items.size() && i < l->items.size(); ++i) {
    const MenuEntry& e = m->items[i];
    RECT r = l->items[i];
    if (e.flags & MF_SEPARATOR) {
      // An etched line of one dark and one light row: a separator from 21 to 29 gets them at 24
      // and 25.
      int y = (r.top + r.bottom) / 2 - 1;
      Fill(dc, {r.left + 1, y, r.right - 1, y + 1}, COLOR_3DSHADOW);
      Fill(dc, {r.left + 1, y + 1, r.right - 1, y + 2}, COLOR_3DHIGHLIGHT);
      continue;
    }
    bool hot = static_cast<int>(i) == l->hot;
    if (hot) Fill(dc, r, COLOR_HIGHLIGHT);
    COLORREF text = GetSysColor(!Enabled(e) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    SetTextColor(dc, text);
    HPEN pen = CreatePen(PS_SOLID, 1, text);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    int cy = (r.top + r.bottom) / 2;
    if (e.flags & MF_CHECKED) {
      int x = r.left + 5;
      // Three copies of the tick, each one pixel lower, make the stroke thicker.
      for (int d = 0; d < 3; ++d) {
        MoveToEx(dc, x, cy - 1 + d, nullptr);
        LineTo(dc, x + 3, cy + 2 + d);
        LineTo(dc, x + 8, cy - 3 + d);
      }
    }
    if (e.popup) {
      int x = r.right - 10;
      // LineTo leaves out its end point, so the four columns are 7, 5, 3 and 1 pixels high and
      // form a triangle pointing right.
      for (int d = 0; d < 4; ++d) {
        MoveToEx(dc, x + d, cy - 3 + d, nullptr);
        LineTo(dc, x + d, cy + 4 - d);
      }
    }
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    RECT label{r.left + kCheckColumn, r.top, r.right - kArrowColumn, r.bottom};
    std::u16string l1 = Label(e.text), l2 = Shortcut(e.text);
    DrawTextW(dc, l1.c_str(), static_cast<int>(l1.size()), &label, DT_SINGLELINE | DT_VCENTER);
    if (!l2.empty())
      DrawTextW(dc, l2.c_str(), static_cast<int>(l2.size()), &label, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  }
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK PopupProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) PaintPopup(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // PaintPopup fills the whole client area itself, so erasing first would just add flicker.
      return 1;
    case WM_NCHITTEST:
      // The border counts as client area too, so the mouse there produces client messages.
      return HTCLIENT;
  }
  return DefWindowProcW(h, message, wParam, lParam);
}

void Redraw(Level& l) {
  if (!l.window) return;
  InvalidateRect(l.window, nullptr, FALSE);
  // Paints at once instead of waiting for the loop to reach a WM_PAINT.
  UpdateWindow(l.window);
}

void RedrawBar(Tracker& t) {
  if (!t.bar) return;
  if (auto w = FindQuiet(t.owner)) {
    InvalidateFrame(*w);
    PaintFrame(t.owner);
  }
}

// Closes popups from the deepest up until the given number remain; 0 closes them all.
void CloseFrom(Tracker& t, size_t level) {
  while (t.levels.size() > level) {
    // The window goes before its Level, because its user data points at that Level.
    if (t.levels.back()->window) DestroyWindow(t.levels.back()->window);
    t.levels.pop_back();
  }
}

// Opens a popup at the screen point, kept on the screen.
void Open(Tracker& t, HMENU menu, POINT at, UINT align, const RECT* avoid) {
  // Sent before Layout, so changes the owner makes to the items in response are measured and
  // shown.
  if (!(t.flags & TPM_NONOTIFY))
    Send(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(t.levels.size(), FALSE));
  auto l = std::make_unique<Level>();
  l->menu = menu;
  Layout(*l);
  int x = at.x, y = at.y;
  if (align & TPM_RIGHTALIGN) x -= l->size.cx;
  if (align & TPM_CENTERALIGN) x -= l->size.cx / 2;
  if (align & TPM_BOTTOMALIGN) y -= l->size.cy;
  if (align & TPM_VCENTERALIGN) y -= l->size.cy / 2;
  SIZE screen = ScreenSize();
  // A submenu that would cross the right edge flips to the left of its parent, other popups are
  // pushed back in. On an 800 wide screen, a 200 wide popup at 700 moves to 300 if avoid->left is
  // 500, and to 600 without avoid.
  if (x + l->size.cx > screen.cx) x = avoid ? avoid->left - l->size.cx : screen.cx - l->size.cx;
  if (y + l->size.cy > screen.cy) y = screen.cy - l->size.cy;
  // Applied last, so a popup larger than the screen keeps its top left corner visible.
  x = std::max(0, x);
  y = std::max(0, y);
  HWND owner = TopLevelOf(t.owner);
  l->window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, u"#32768", u"", WS_POPUP, x, y,
                              l->size.cx, l->size.cy, owner, nullptr, nullptr, nullptr);
  // On failure no level is pushed. Callers look at t.levels to learn whether a popup opened.
  if (!l->window) return;
  SetWindowLongPtrW(l->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(l.get()));
  // Shown without activation, so the owner keeps its active look and the focus.
  ShowWindow(l->window, SW_SHOWNA);
  t.levels.push_back(std::move(l));
}

// The level and item under a screen point, deepest popup first.
bool ItemAt(Tracker& t, POINT p, size_t* level, int* item) {
  // Submenus overlap their parent by a few pixels, so the deepest is tested first. A point on the
  // border gives true with item -1, which still counts as inside the menu.
  for (size_t i = t.levels.size(); i-- > 0;) {
    Level& l = *t.levels[i];
    RECT wr;
    if (!GetWindowRect(l.window, &wr) || !Contains(wr, p)) continue;
    *level = i;
    *item = -1;
    for (size_t k = 0; k < l.items.size(); ++k)
      if (Contains(Offset(l.items[k], wr.left, wr.top), p)) *item = static_cast<int>(k);
    return true;
  }
  return false;
}

// The bar rectangles are relative to the window's corner, so they are moved to screen coordinates
// before the test. Returns -1 when no bar is tracked or no title is hit.
int BarItemAt(Tracker& t, POINT p) {
  auto w = FindQuiet(t.owner);
  if (!t.bar || !w) return -1;
  auto rects = MenuBarLayout(*w);
  for (size_t i = 0; i < rects.size(); ++i)
    if (Contains(Offset(rects[i], w->rect.left, w->rect.top), p)) return static_cast<int>(i);
  return -1;
}

void OpenBarItem(Tracker& t, int index) {
  CloseFrom(t, 0);
  // Set before the redraw, which reads it to highlight the new title. The title stays current even
  // when no drop-down follows.
  t.barItem = index;
  RedrawBar(t);
  auto bar = FindMenu(t.bar);
  auto w = FindQuiet(t.owner);
  if (!bar || !w || index < 0 || static_cast<size_t>(index) >= bar->items.size()) return;
  const MenuEntry& e = bar->items[static_cast<size_t>(index)];
  if (!e.popup || !Enabled(e)) return;
  auto rects = MenuBarLayout(*w);
  RECT r = Offset(rects[static_cast<size_t>(index)], w->rect.left, w->rect.top);
  // Drops down from the title's bottom left corner.
  Open(t, e.popup, {r.left, r.bottom}, 0, nullptr);
}

// Highlights a row and brings the deeper popups in line with it: those below this level close, and
// an enabled submenu on the row opens.
void SetHot(Tracker& t, size_t level, int item) {
  Level& l = *t.levels[level];
  auto m = FindMenu(l.menu);
  if (!m) return;
  if (l.hot != item) {
    l.hot = item;
    Redraw(l);
  }
  CloseFrom(t, level + 1);
  if (item >= 0) {
    const MenuEntry& e = m->items[static_cast<size_t>(item)];
    if (e.popup && Enabled(e)) {
      RECT wr;
      GetWindowRect(l.window, &wr);
      RECT r = Offset(l.items[static_cast<size_t>(item)], wr.left, wr.top);
      // Raised by kBorder so the submenu's first row lines up with its parent row: with the parent
      // window's top at 100 and the row at 103, the submenu opens at 100 and its first row is at
      // 103.
      Open(t, e.popup, {wr.right - 3, r.top - kBorder}, 0, &wr);
    }
  }
}

void Choose(Tracker& t, size_t level, int item) {
  Level& l = *t.levels[level];
  auto m = FindMenu(l.menu);
  if (!m || item < 0) return;
  const MenuEntry& e = m->items[static_cast<size_t>(item)];
  // Separators and grayed items do nothing, and the menu stays open.
  if (!Selectable(e) || !Enabled(e)) return;
  if (e.popup) {
    SetHot(t, level, item);
    // Checked because the submenu's window may have failed to open.
    if (t.levels.size() > level + 1) {
      Level& sub = *t.levels[level + 1];
      auto sm = FindMenu(sub.menu);
      if (sm)
        for (size_t k = 0; k < sm->items.size(); ++k)
          if (Selectable(sm->items[k])) {
            // Set directly, not through SetHot, so a first row that is itself a submenu is
            // highlighted without being opened.
            sub.hot = static_cast<int>(k);
            Redraw(sub);
            break;
          }
    }
    return;
  }
  t.chosen = e.id;
  t.done = true;
}

// Moves the highlight of the deepest popup by one row, direction being 1 or -1, passing over
// separators and wrapping at the ends.
void Step(Tracker& t, int direction) {
  if (t.levels.empty()) return;
  Level& l = *t.levels.back();
  auto m = FindMenu(l.menu);
  if (!m || m->items.empty()) return;
  int n = static_cast<int>(m->items.size());
  int i = l.hot;
  // At most n tries, so a menu made of separators ends the search with the highlight unchanged.
  for (int k = 0; k < n; ++k) {
    // With no highlight, down starts at the first row and up at the last. Adding n keeps the value
    // positive: up from row 0 of 5 gives (0 - 1 + 5) % 5 = 4.
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    if (Selectable(m->items[static_cast<size_t>(i)])) {
      SetHot(t, t.levels.size() - 1, i);
      return;
    }
  }
}

void Key(Tracker& t, UINT vk) {
  size_t deepest = t.levels.empty() ? 0 : t.levels.size() - 1;
  switch (vk) {
    case VK_ESCAPE:
      // Escape backs out one submenu at a time and ends the menu once at most the first popup is
      // left.
      if (t.levels.size() > 1) {
        CloseFrom(t, t.levels.size() - 1);
      } else {
        t.done = true;
      }
      return;
    case VK_UP:
      Step(t, -1);
      return;
    case VK_DOWN:
      Step(t, 1);
      return;
    case VK_RIGHT:
      // Right first tries to enter the highlighted submenu. If that row has none, it moves on to
      // the next title of the bar.
      if (!t.levels.empty() && t.levels.back()->hot >= 0) {
        auto m = FindMenu(t.levels.back()->menu);
        if (m && m->items[static_cast<size_t>(t.levels.back()->hot)].popup) {
          Choose(t, deepest, t.levels.back()->hot);
          return;
        }
      }
      if (t.bar) {
        auto bar = FindMenu(t.bar);
        // Wraps around: after title 2 of 3 titles, (2 + 1) % 3 gives title 0.
        if (bar && !bar->items.empty()) OpenBarItem(t, (t.barItem + 1) % static_cast<int>(bar->items.size()));
      }
      return;
    case VK_LEFT:
      if (t.levels.size() > 1) {
        CloseFrom(t, t.levels.size() - 1);
      } else if (t.bar) {
        auto bar = FindMenu(t.bar);
        int n = bar ? static_cast<int>(bar->items.size()) : 0;
        if (n) OpenBarItem(t, (t.barItem - 1 + n) % n);
      }
      return;
    case VK_RETURN:
      if (!t.levels.empty()) Choose(t, deepest, t.levels.back()->hot);
      return;
  }
  if (t.levels.empty()) return;
  auto m = FindMenu(t.levels.back()->menu);
  if (!m) return;
  for (size_t k = 0; k < m->items.size(); ++k)
    if (Mnemonic(m->items[k].text) == static_cast<char16_t>(vk)) {
      Choose(t, deepest, static_cast<int>(k));
      return;
    }
}

// Builds the item tree given to automation. Screen rectangles are filled in just for the level
// passed in; submenus are described without one because they are not open yet.
std::vector<automation::ModalItem> Describe(HMENU menu, const Level* level) {
  std::vector<automation::ModalItem> out;
  auto m = FindMenu(menu);
  if (!m) return out;
  RECT wr{};
  if (level) GetWindowRect(level->window, &wr);
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuEntry& e = m->items[i];
    automation::ModalItem item;
    item.id = static_cast<INT_PTR>(e.id);
    item.text = ToAnsi(e.text);
    item.flags = e.flags;
    if (level && i < level->items.size()) item.rect = Offset(level->items[i], wr.left, wr.top);
    if (e.popup) item.items = Describe(e.popup, nullptr);
    out.push_back(std::move(item));
  }
  return out;
}

// The modal loop of a popup menu or of the menu bar.
UINT_PTR Track(Tracker& t, HMENU first, POINT at, UINT align) {
  // Saved so that Restore can put the previous session and menu owner back on whichever path
  // leaves this function.
  Tracker* outer = t_tracker;
  t_tracker = &t;
  auto& q = *MessageQueue::Current();
  HWND previousOwner = q.menuOwner;
  q.menuOwner = t.owner;
  struct Restore {
    Tracker& t;
    Tracker* outer;
    MessageQueue& q;
    HWND previousOwner;
    ~Restore() {
      CloseFrom(t, 0);
      if (t.bar) {
        // Cleared before the redraw, while t_tracker still points here, so the title is painted
        // without its highlight.
        t.barItem = -1;
        RedrawBar(t);
      }
      t_tracker = outer;
      q.menuOwner = previousOwner;
    }
  } restore{t, outer, q, previousOwner};

  if (t.bar)
    OpenBarItem(t, t.barItem);
  else
    Open(t, first, at, align, nullptr);
  // A popup that could not open has nothing to track. A bar can go on without a drop-down, since a
  // title may be a plain command.
  if (t.levels.empty() && !t.bar) return 0;
  // The menu bar's drop-downs come and go as the user moves from title to
  // title, so the bar's owner holds the mouse while they are open.
  HWND grab = t.bar || t.levels.empty() ? t.owner : t.levels.front()->window;
  SetCapture(grab);
  // Finds a button still down from the press that opened the menu. If both are down, the right one
  // is kept because it is tested last.
  for (int button : {VK_LBUTTON, VK_RBUTTON})
    if (GetKeyState(button) & 0x8000) t.heldButton = button;
  if (t.heldButton) {
    DWORD pos = GetMessagePos();
    t.pressedAt = {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
  }

  automation::Modal m;
  m.kind = automation::ModalKind::kPopupMenu;
  m.window = t.levels.empty() ? nullptr : t.levels.front()->window;
  m.owner = t.owner;
  m.style = t.flags;
  HMENU described = t.bar ? t.bar : first;
  m.items = Describe(described, t.bar || t.levels.empty() ? nullptr : t.levels.front().get());
  automation::ModalScope scope(m);
  // An automated answer sets done, so the message loop below is skipped. An id that is not an
  // enabled command somewhere in the menu tree is reported and treated as a dismissal.
  if (scope.reply().answers()) {
    UINT_PTR id = static_cast<UINT_PTR>(scope.reply().value());
    if (id && !HasEnabledCommand(described, id)) {
      automation::ReportFailure("menu answered with " + std::to_string(id) + ", which is no enabled item of it");
      id = 0;
    }
    t.chosen = id;
    t.done = true;
  }
  MSG msg;
  while (!t.done) {
    // Leaves with done still false, so the result is 0.
    if (scope.Expired()) break;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT ends the menu and is posted again, so the loop that called into this one sees it
      // as well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    scope.Count();
    if (GetCapture() != grab) break;  // taken away: the menu closes
    // A continue here goes to the next message without dispatching this one, which keeps menu
    // input from reaching windows. Messages the switch does not take, such as paints and timers,
    // are dispatched as usual.
    switch (msg.message) {
      case WM_MOUSEMOVE: {
        size_t level;
        int item;
        if (ItemAt(t, msg.pt, &level, &item)) {
          if (item >= 0) SetHot(t, level, item);
          // A mouse move can arrive without the pointer having moved, for instance when a window
          // appears under it, so the position is compared with that of the press.
          if (item >= 0 && (msg.pt.x != t.pressedAt.x || msg.pt.y != t.pressedAt.y)) t.movedOntoRow = true;
        } else if (int b = BarItemAt(t, msg.pt); b >= 0 && b != t.barItem) {
          OpenBarItem(t, b);
        }
        continue;
      }
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK: {
        t.heldButton = 0;  // a press of its own: its release chooses
        size_t level;
        int item;
        // A press inside a popup does nothing by itself; the release picks the row.
        if (ItemAt(t, msg.pt, &level, &item)) continue;
        int b = BarItemAt(t, msg.pt);
        // Pressing another title switches to it. Pressing the title that is already open falls
        // through and closes the menu.
        if (b >= 0 && b != t.barItem) {
          OpenBarItem(t, b);
          continue;
        }
        t.done = true;  // a press outside dismisses
        continue;
      }
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: {
        if (t.heldButton == (msg.message == WM_LBUTTONUP ? VK_LBUTTON : VK_RBUTTON)) {
          // The end of the click that opened the menu: without a move onto
          // a row the menu stays open for a click of its own.
          t.heldButton = 0;
          if (!t.movedOntoRow) continue;
        }
        // The right button picks items just when the caller asked for it with TPM_RIGHTBUTTON. Bar
        // tracking has flags 0, so there it is ignored.
        if (msg.message == WM_RBUTTONUP && !(t.flags & TPM_RIGHTBUTTON)) continue;
        size_t level;
        int item;
        if (ItemAt(t, msg.pt, &level, &item)) {
          // A row with a submenu opens it and the loop goes on; an enabled command ends the loop.
          Choose(t, level, item);
        } else if (t.bar && BarItemAt(t, msg.pt) == t.barItem) {
          // A bar item that is a command of its own.
          auto bar = FindMenu(t.bar);
          if (bar && t.barItem >= 0) {
            const MenuEntry& e = bar->items[static_cast<size_t>(t.barItem)];
            if (!e.popup && Enabled(e) && Selectable(e)) {
              t.chosen = e.id;
              t.done = true;
            }
          }
        }
        continue;
      }
      case WM_KEYDOWN:
      // Included so that a mnemonic also works while Alt is held.
      case WM_SYSKEYDOWN:
        Key(t, static_cast<UINT>(msg.wParam));
        continue;
      // Swallowed so that the focused window does not get the releases and characters of keys the
      // menu used.
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR:
      case WM_NCMOUSEMOVE:
      case WM_NCLBUTTONDOWN:
      case WM_NCLBUTTONUP:
        continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // If another window has taken the capture, it must keep it.
  if (GetCapture() == grab) ReleaseCapture();
  // Leaving by break, through lost capture, expiry or WM_QUIT, counts as no choice.
  return t.done ? t.chosen : 0;
}

}  // namespace

// Returns one rectangle per bar item, relative to the window's corner, or none without a valid
// menu. Painting, hit testing and OpenBarItem share it, so they agree on where the titles are.
std::vector<RECT> MenuBarLayout(const Window& w) {
  std::vector<RECT> out;
  auto m = w.menu ? FindMenu(w.menu) : nullptr;
  if (!m) return out;
  Frame f = FrameOf(w);
  MeasureDC measure;
  int x = f.left, top = f.top + f.caption;
  int right = Width(w.rect) - f.right;
  for (auto& e : m->items) {
    int width = TextWidth(measure.dc, Label(e.text)) + 2 * kBarPadding;
    // Titles are cut at the right edge but keep their place in the list, so indexes still match
    // the items. With right at 200, a 50 wide title at 180 ends at 200, and the next, at 230, gets
    // zero width. The last row is left out of the titles.
    out.push_back({x, top, std::min(x + width, std::max(x, right)), top + f.menu - 1});
    x += width;
  }
  return out;
}

void DrawMenuBarItems(HDC dc, const Window& w, const RECT& bar) {
  Fill(dc, bar, COLOR_MENU);
  Fill(dc, {bar.left, bar.bottom - 1, bar.right, bar.bottom}, COLOR_3DFACE);
  auto m = FindMenu(w.menu);
  if (!m) return;
  // A title is highlighted just while this thread tracks the bar of this very window; a popup menu
  // owned by the window leaves the bar plain.
  int hot = t_tracker && t_tracker->owner == w.handle && t_tracker->bar ? t_tracker->barItem : -1;
  auto rects = MenuBarLayout(w);
  HGDIOBJ old = SelectObject(dc, UiFont());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < m->items.size() && i < rects.size(); ++i) {
    const MenuEntry& e = m->items[i];
    RECT r = rects[i];
    if (static_cast<int>(i) == hot) Fill(dc, r, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(!Enabled(e)                  ? COLOR_GRAYTEXT
                                 : static_cast<int>(i) == hot ? COLOR_HIGHLIGHTTEXT
                                                              : COLOR_MENUTEXT));
    std::u16string label = Label(e.text);
    DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  SelectObject(dc, old);
}

// Opens the bar at the given item, or at the title under the screen point when keyboardItem is
// negative. Does nothing while another menu is open on this thread.
void TrackMenuBar(HWND h, POINT screen, int keyboardItem) {
  auto w = FindQuiet(h);
  if (!w || !w->menu || t_tracker) return;
  Tracker t;
  t.owner = h;
  t.bar = w->menu;
  t.flags = 0;
  if (keyboardItem >= 0) {
    t.barItem = keyboardItem;
  } else {
    // BarItemAt reads t.owner and t.bar, so they must be set first.
    t.barItem = BarItemAt(t, screen);
    if (t.barItem < 0) return;
  }
  // Sent before tracking starts, so the owner can update its items before a drop-down is measured.
  Send(h, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
  UINT_PTR chosen = Track(t, nullptr, {}, 0);
  // Messages handled during tracking may have destroyed the window, so it is checked again. The
  // zero high word marks the command as coming from a menu.
  if (chosen && IsWindow(h)) PostMessageW(h, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

void KeyboardMenu(HWND h, char16_t key) {
  auto w = FindQuiet(h);
  // A zero key must be refused: Mnemonic returns 0 for a text without one, and would match it.
  if (!w || !w->menu || !key) return;
  auto m = FindMenu(w->menu);
  if (!m) return;
  // Brought to upper case to match Mnemonic: 'f' is 102, and 102 - 32 = 70 is 'F'.
  char16_t upper = key >= u'a' && key <= u'z' ? static_cast<char16_t>(key - 32) : key;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (Mnemonic(m->items[i].text) == upper) {
      TrackMenuBar(h, {}, static_cast<int>(i));
      return;
    }
}

// Lets code outside this unit reach the window procedure, which is local to it.
WNDPROC MenuPopupProc() { return PopupProc; }

}  // namespace zelq::user

using namespace zelq::user;

// Blocks until the menu closes. With TPM_RETURNCMD the result is the chosen id, or 0, and no
// WM_COMMAND is posted; otherwise the command is posted and the result is TRUE even when nothing
// was picked.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPTPMPARAMS) {
  if (!FindMenu(menu) || !IsWindow(window)) return FALSE;
  if (t_tracker) {
    // One menu at a time per thread.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracker t;
  t.owner = window;
  t.flags = flags;
  if (!(flags & TPM_NONOTIFY)) Send(window, WM_ENTERMENULOOP, TRUE, 0);
  UINT_PTR chosen = Track(t, menu, {x, y}, flags);
  // The window may have been destroyed while the menu was open, so it is tested before it is used
  // again.
  if (!(flags & TPM_NONOTIFY) && IsWindow(window)) Send(window, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && IsWindow(window)) PostMessageW(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, window, nullptr);
}

BOOL EndMenu() {
  if (!t_tracker) return FALSE;
  t_tracker->done = true;
  t_tracker->chosen = 0;
  // The loop tests done between messages, so an empty one is posted to this thread to wake it from
  // GetMessageW.
  PostMessageW(nullptr, WM_NULL, 0, 0);
  return TRUE;
}
