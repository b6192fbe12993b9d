// The dialog manager: dialogs from templates, their default procedure and
// keyboard, dialog boxes and their modal loop.
#include <algorithm>

#include "user_internal.h"
#include "win32/errors.h"
#include "zelq/automation.h"
#include "zelq/text.h"

namespace zelq::user {
namespace {

DialogState* StateOf(HWND h) {
  auto w = FindQuiet(h);
  return w ? w->dialog.get() : nullptr;
}

bool TabStop(HWND h) {
  auto w = FindQuiet(h);
  return w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

HWND FirstTabStop(HWND dialog) {
  auto w = FindQuiet(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (TabStop(c)) return c;
  return nullptr;
}

void RestoreFocus(HWND h, DialogState* d) {
  HWND target = d && d->savedFocus && IsChild(h, d->savedFocus) ? d->savedFocus : FirstTabStop(h);
  SetFocus(target ? target : h);
}

struct Units {
  int x, y;
};

// The dialog units of a font: a quarter of the average width of the Latin
// letters and an eighth of the character height, so templates laid out for
// one face keep their labels whole in another.
Units UnitsOfFont(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE s{};
  TEXTMETRICA tm{};
  BOOL measured = GetTextExtentPoint32W(dc, kLetters, 52, &s) && GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!measured) return {6, 13};
  return {std::max<int>(1, (s.cx / 26 + 1) / 2), std::max<int>(1, tm.tmHeight)};
}

// The units of the system font, which GetDialogBaseUnits reports.
Units SystemUnits() {
  static const Units units = UnitsOfFont(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  return units;
}

// A template without a font of its own: its controls draw with the GUI font.
Units DefaultFontUnits() {
  static const Units units = UnitsOfFont(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
  return units;
}

HFONT TemplateFont(const DialogTemplate& t) {
  if (t.fontName.empty()) return nullptr;
  std::u16string face = Utf16FromUtf8(t.fontName);
  return CreateFontW(-MulDiv(t.pointSize > 0 ? t.pointSize : 8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                     0, 0, 0, 0, face.c_str());
}

INT_PTR ProcResult(HWND h, UINT message, INT_PTR r) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
      return r;
  }
  if (message >= 0x0132 && message <= 0x0138) return r;  // WM_CTLCOLOR*: the brush
  return GetWindowLongPtrW(h, DWLP_MSGRESULT);
}

LRESULT DefDialog(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool unicode) {
  auto w = FindQuiet(h);
  if (!w) return 0;
  if (w->extra.size() >= DWLP_USER) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC));
    if (proc) {
      SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
      INT_PTR r = proc(h, message, wParam, lParam);
      if (r) return IsWindow(h) ? ProcResult(h, message, r) : r;
      if (!IsWindow(h)) return 0;
    }
  }
  DialogState* d = w->dialog.get();
  switch (message) {
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(h, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    // Closing a dialog is Cancel, whether or not it has a Cancel button: the
    // message names IDCANCEL with a null control when there is none.
    case WM_CLOSE:
      Send(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    // A dialog remembers which control had the focus when it lost activation
    // and gives it back on return, so Alt+Tab away and back keeps the caret.
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (d && f && IsChild(h, f)) d->savedFocus = f;
      } else if (!w->minimized) {
        RestoreFocus(h, d);
      }
      return 0;
    case WM_SETFOCUS:
      if (d && d->savedFocus && IsChild(h, d->savedFocus)) SetFocus(d->savedFocus);
      return 0;
    // DC_HASDEFID in the high word tells "default id 0" from "no default".
    case DM_GETDEFID:
      return d ? MAKELRESULT(d->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (d) d->defaultId = static_cast<UINT>(wParam);
      return TRUE;
    // lParam says how to read wParam: a control's handle, or a direction
    // (non-zero: back) to the next tab stop from the focus.
    case WM_NEXTDLGCTL:
      if (LOWORD(lParam))
        SetFocus(reinterpret_cast<HWND>(wParam));
      else if (HWND next = GetNextDlgTabItem(h, GetFocus(), wParam != 0))
        SetFocus(next);
      return 0;
  }
  return DefProc(h, message, wParam, lParam, unicode);
}

}  // namespace

DialogState::~DialogState() {
  if (font) DeleteObject(font);
}

HWND CreateDialogFrom(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC fn, LPARAM param) {
  EnsureSystemClasses();
  if (!instance) instance = GetModuleHandleW(nullptr);
  // Owned by the dialog once it exists; until then by this function.
  struct FontOwner {
    HFONT font;
    ~FontOwner() {
      if (font) DeleteObject(font);
    }
  } font{TemplateFont(t)};
  Units u = font.font ? UnitsOfFont(font.font) : DefaultFontUnits();
  auto px = [&](int v) { return t.pixels ? v : MulDiv(v, u.x, 4); };
  auto py = [&](int v) { return t.pixels ? v : MulDiv(v, u.y, 8); };
  DWORD style = t.style & ~WS_VISIBLE;
  bool visible = (t.style & WS_VISIBLE) != 0;
  RECT r{0, 0, px(t.cx), py(t.cy)};
  AdjustWindowRectEx(&r, style, t.menuId != 0 && !(style & WS_CHILD), t.exStyle);
  int x = px(t.x), y = py(t.y);
  if (!(style & WS_CHILD) && parent) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  if (style & DS_CENTER) {
    RECT area{0, 0, ScreenSize().cx, ScreenSize().cy};
    if (HWND owner = parent ? TopLevelOf(parent) : nullptr) GetWindowRect(owner, &area);
    x = area.left + (Width(area) - Width(r)) / 2;
    y = area.top + (Height(area) - Height(r)) / 2;
  }
  HMENU menu = t.menuId && !(style & WS_CHILD) ? LoadMenuW(instance, MAKEINTRESOURCEW(t.menuId)) : nullptr;
  std::u16string cls = t.className.empty() ? u"#32770" : Utf16FromUtf8(t.className);
  std::u16string caption = Utf16FromUtf8(t.caption);
  HWND h = CreateWindowExW(t.exStyle, cls.c_str(), caption.c_str(), style, x, y, Width(r), Height(r), parent, menu,
                           instance, nullptr);
  if (!h) {
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  try {
    auto w = FindQuiet(h);
    w->dialog = std::make_unique<DialogState>();
    DialogState* d = w->dialog.get();
    d->baseX = u.x;
    d->baseY = u.y;
    if (w->extra.size() >= DWLP_USER) SetWindowLongPtrW(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(fn));
    d->font = std::exchange(font.font, nullptr);
    if (d->font) Send(h, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), 0);
    for (const DialogItem& item : t.items) {
      std::u16string itemClass = Utf16FromUtf8(item.className), text = Utf16FromUtf8(item.text);
      HWND c = CreateWindowExW(item.exStyle, itemClass.c_str(), text.c_str(), (item.style | WS_CHILD) & ~WS_POPUP,
                               px(item.x), py(item.y), px(item.cx), py(item.cy), h,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance, nullptr);
      if (!c) {
        // A control that cannot be made fails the whole dialog.
        DWORD error = GetLastError();
        DestroyWindow(h);
        SetLastError(error);
        return nullptr;
      }
      MoveChildToBottom(c);
      if (d->font) Send(c, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), 0);
    }
    HWND focus = FirstTabStop(h);
    // WM_INITDIALOG answers whether the dialog should set the focus itself: a
    // procedure that sets it on its own returns FALSE, and that focus stays.
    LRESULT r2 = Send(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!IsWindow(h)) return nullptr;
    if (r2 && focus && IsWindow(focus)) d->savedFocus = focus;
    if (visible) {
      ShowWindow(h, SW_SHOW);
      if (IsWindow(h) && r2 && focus && IsWindow(focus)) SetFocus(focus);
    }
  } catch (...) {
    if (IsWindow(h)) DestroyWindow(h);
    throw;
  }
  return IsWindow(h) ? h : nullptr;
}

INT_PTR RunModalDialog(HWND h, HWND owner, const automation::Modal& description,
                       const std::function<INT_PTR(INT_PTR)>& answer, INT_PTR cancel) {
  auto w = FindQuiet(h);
  if (!w || !w->dialog) return -1;
  bool disabledOwner = owner && IsWindowEnabled(owner);
  struct Cleanup {
    HWND owner, dialog;
    bool enable;
    ~Cleanup() {
      if (enable && IsWindow(owner)) EnableWindow(owner, TRUE);
      if (IsWindow(dialog)) {
        try {
          DestroyWindow(dialog);
        } catch (...) {
          // A handler failing while the box goes changes nothing now.
        }
      }
    }
  } cleanup{owner, h, disabledOwner};
  if (disabledOwner) EnableWindow(owner, FALSE);
  DialogState* d = w->dialog.get();
  if (!d->ended) ShowWindow(h, SW_SHOW);
  automation::ModalScope scope(description);
  if (scope.reply().answers()) EndDialog(h, answer(scope.reply().value()));
  MSG msg;
  while (IsWindow(h) && !d->ended) {
    if (scope.Expired()) {
      EndDialog(h, cancel);
      break;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    scope.Count();
    if (!IsDialogMessageW(h, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return d->result;
}

INT_PTR RunDialogBox(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC fn, LPARAM param,
                     UINT templateId) {
  HWND owner = parent ? TopLevelOf(parent) : nullptr;
  HWND h = CreateDialogFrom(instance, t, owner, fn, param);
  if (!h) return -1;
  return RunModalDialog(
      h, owner, automation::DescribeDialog(h, templateId), [](INT_PTR v) { return v; }, IDCANCEL);
}

}  // namespace zelq::user

namespace zelq::automation {

Modal DescribeDialog(HWND dialog, UINT templateId) {
  Modal m;
  m.kind = ModalKind::kDialog;
  m.window = dialog;
  m.owner = GetParent(dialog);
  m.templateId = templateId;
  auto w = user::FindQuiet(dialog);
  if (!w) return m;
  m.caption = Utf8FromUtf16(w->text);
  for (HWND c : w->children) {
    auto k = user::FindQuiet(c);
    if (!k) continue;
    ModalItem item;
    item.id = static_cast<INT_PTR>(k->id);
    item.text = Utf8FromUtf16(k->text);
    item.rect = user::WindowRectOnScreen(*k);
    m.items.push_back(item);
  }
  return m;
}

}  // namespace zelq::automation

using namespace zelq::user;

namespace {

const zelq::DialogTemplate* TemplateOf(HINSTANCE instance, UINT id) {
  const zelq::DialogTemplate* t = zelq::FindDialog(instance, id);
  if (!t) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return t;
}

template <class Name>
HWND CreateNamed(HINSTANCE instance, Name name, HWND parent, DLGPROC fn, LPARAM param) {
  UINT id = zelq::ResourceId(name);
  const zelq::DialogTemplate* t = TemplateOf(instance, id);
  if (!t) return nullptr;
  zelq::DialogTemplate copy = *t;
  return CreateDialogFrom(instance, copy, parent, fn, param);
}

template <class Name>
INT_PTR BoxNamed(HINSTANCE instance, Name name, HWND parent, DLGPROC fn, LPARAM param) {
  UINT id = zelq::ResourceId(name);
  const zelq::DialogTemplate* t = TemplateOf(instance, id);
  if (!t) return -1;
  zelq::DialogTemplate copy = *t;
  return RunDialogBox(instance, copy, parent, fn, param, id);
}

BOOL IsDialogMessageCore(HWND dialog, LPMSG msg) {
  if (!msg || !msg->hwnd || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    // The control under the focus is asked first which keys it wants, so that
    // a multi-line edit keeps Enter and a list keeps the arrows.
    LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    bool wantsAll = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    if (msg->message == WM_KEYDOWN && !wantsAll) {
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
          return TRUE;
        case VK_ESCAPE:
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
        case VK_RETURN: {
          UINT id = IDOK;
          if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON) {
            id = static_cast<UINT>(GetDlgCtrlID(msg->hwnd));
          } else {
            LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
          }
          HWND button = GetDlgItem(dialog, static_cast<int>(id));
          // Enter on a disabled default button does nothing at all (the key
          // is still eaten); a missing one still sends the command.
          if (button && !IsWindowEnabled(button)) return TRUE;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
          return TRUE;
        }
      }
    }
    // The characters of keys the dialog already acted on are swallowed, or a
    // control would beep or type them after the key did its work.
    if (msg->message == WM_CHAR && !wantsAll && !(code & DLGC_WANTCHARS) &&
        (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B))
      return TRUE;
  }
  // Every message for the dialog counts as handled once it is dispatched
  // here; the caller's own loop must not dispatch it a second time.
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

}  // namespace

HWND CreateDialogParamA(HINSTANCE i, LPCSTR name, HWND p, DLGPROC fn, LPARAM param) {
  return CreateNamed(i, name, p, fn, param);
}
HWND CreateDialogParamW(HINSTANCE i, LPCWSTR name, HWND p, DLGPROC fn, LPARAM param) {
  return CreateNamed(i, name, p, fn, param);
}
HWND CreateDialogIndirectParamA(HINSTANCE i, LPCDLGTEMPLATEA t, HWND p, DLGPROC fn, LPARAM param) {
  return t ? CreateDialogFrom(i, *t, p, fn, param) : nullptr;
}
HWND CreateDialogIndirectParamW(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC fn, LPARAM param) {
  return t ? CreateDialogFrom(i, *t, p, fn, param) : nullptr;
}
INT_PTR DialogBoxParamA(HINSTANCE i, LPCSTR name, HWND p, DLGPROC fn, LPARAM param) {
  return BoxNamed(i, name, p, fn, param);
}
INT_PTR DialogBoxParamW(HINSTANCE i, LPCWSTR name, HWND p, DLGPROC fn, LPARAM param) {
  return BoxNamed(i, name, p, fn, param);
}
INT_PTR DialogBoxIndirectParamA(HINSTANCE i, LPCDLGTEMPLATEA t, HWND p, DLGPROC fn, LPARAM param) {
  return t ? RunDialogBox(i, *t, p, fn, param, 0) : -1;
}
INT_PTR DialogBoxIndirectParamW(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC fn, LPARAM param) {
  return t ? RunDialogBox(i, *t, p, fn, param, 0) : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* d = StateOf(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the loop, on the dialog's thread
  return TRUE;
}

BOOL IsDialogMessageA(HWND d, LPMSG m) { return IsDialogMessageCore(d, m); }
BOOL IsDialogMessageW(HWND d, LPMSG m) { return IsDialogMessageCore(d, m); }
LRESULT DefDlgProcA(HWND d, UINT m, WPARAM wp, LPARAM lp) { return DefDialog(d, m, wp, lp, false); }
LRESULT DefDlgProcW(HWND d, UINT m, WPARAM wp, LPARAM lp) { return DefDialog(d, m, wp, lp, true); }

HWND GetDlgItem(HWND dialog, int id) {
  auto w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (auto k = FindQuiet(c); k && static_cast<int>(k->id) == id) return c;
  return nullptr;
}

BOOL SetDlgItemTextA(HWND d, int id, LPCSTR t) { return SetWindowTextA(GetDlgItem(d, id), t); }
BOOL SetDlgItemTextW(HWND d, int id, LPCWSTR t) { return SetWindowTextW(GetDlgItem(d, id), t); }
namespace {
template <class Char, class Get>
UINT DlgItemText(HWND d, int id, Char* b, int n, Get get) {
  HWND c = GetDlgItem(d, id);
  if (!c) {
    if (b && n > 0) b[0] = 0;
    return 0;
  }
  return static_cast<UINT>(get(c, b, n));
}
}  // namespace

UINT GetDlgItemTextA(HWND d, int id, LPSTR b, int n) { return DlgItemText(d, id, b, n, GetWindowTextA); }
UINT GetDlgItemTextW(HWND d, int id, LPWSTR b, int n) { return DlgItemText(d, id, b, n, GetWindowTextW); }
LRESULT SendDlgItemMessageA(HWND d, int id, UINT m, WPARAM wp, LPARAM lp) {
  return SendMessageA(GetDlgItem(d, id), m, wp, lp);
}
LRESULT SendDlgItemMessageW(HWND d, int id, UINT m, WPARAM wp, LPARAM lp) {
  return SendMessageW(GetDlgItem(d, id), m, wp, lp);
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  auto w = Find(dialog);
  if (!w) return nullptr;
  std::vector<HWND> stops;
  for (HWND c : w->children)
    if (TabStop(c) || c == control) stops.push_back(c);
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  size_t n = stops.size();
  size_t start = it == stops.end() ? (previous ? 0 : n - 1) : static_cast<size_t>(it - stops.begin());
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    if (TabStop(stops[i])) return stops[i];
  }
  return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT r) {
  DialogState* d = StateOf(dialog);
  if (!d || !r) return FALSE;
  r->left = MulDiv(r->left, d->baseX, 4);
  r->right = MulDiv(r->right, d->baseX, 4);
  r->top = MulDiv(r->top, d->baseY, 8);
  r->bottom = MulDiv(r->bottom, d->baseY, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  Units u = SystemUnits();
  return MAKELONG(u.x, u.y);
}
