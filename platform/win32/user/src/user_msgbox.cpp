// Message boxes: a dialog of their own that draws its text, icon and buttons.
#include <algorithm>
#include <cstdio>

#include "automation_internal.h"
#include "user_backend.h"
#include "user_internal.h"
#include "zelq/automation.h"
#include "zelq/text.h"

namespace zelq::user {
namespace {

// Used around the content and also between the icon and the text, so both Layout and Paint depend
// on it.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Lines of text break at this width in pixels; the box itself can be wider once the icon and
// margins are added.
constexpr int kMaxTextWidth = 420;

// The label keeps its & because DrawTextW underlines the letter after it and WM_CHAR looks for
// that letter. The rectangle stays empty until Layout fills it, in client coordinates.
struct Button {
  int id;
  const char16_t* text;
  RECT rect{};
};

// The state of one message box. It is a local of Show and the window holds just a pointer to it,
// so the dialog must be finished before Show returns.
struct Box {
  std::u16string text;
  UINT type = 0;
  HICON icon = nullptr;
  std::vector<Button> buttons;
  RECT textRect{};
  int focus = 0;     // index of the button with the focus (the default)
  int pressed = -1;  // the button held down with the mouse
  int cancelId = 0;  // what Escape and the close box answer, 0 for nothing
};

// The order matters: it is the order on screen from left to right, and the default button bits of
// the type are an index into it. A type that matches no case gets a single OK.
std::vector<Button> ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
  }
  return {{IDOK, u"OK"}};
}

// With a Cancel button the answer is IDCANCEL, and a lone OK answers IDOK. MB_YESNO gives 0, so
// such a box can't be dismissed without choosing.
int CancelIdFor(const std::vector<Button>& buttons) {
  for (auto& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 && buttons[0].id == IDOK ? IDOK : 0;
}

// Null means that the type asks for no icon; Show then leaves the box's icon null, and Layout
// reserves no space for it.
LPCSTR IconName(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return IDI_HAND;
    case MB_ICONQUESTION:
      return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
      return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
      return IDI_ASTERISK;
  }
  return nullptr;
}

// Lays the box out and answers its client size.
SIZE Layout(Box& box) {
  // No window exists yet, so the text is measured in a memory context with the same font that
  // Paint selects.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, UiFont());
  RECT t{0, 0, kMaxTextWidth, 0};
  // DT_CALCRECT draws nothing and shrinks or grows t to fit the text. The other flags must match
  // those in Paint, or the text would wrap differently from what was measured.
  DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &t,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  DeleteDC(dc);
  int iconSpace = box.icon ? 32 + kMargin : 0;
  int textTop = kMargin;
  // Text shorter than the icon is centred beside it: a height of 13 gives 12 + (32 - 13) / 2 = 21
  // as its top.
  if (box.icon && Height(t) < 32) textTop += (32 - Height(t)) / 2;
  box.textRect = {kMargin + iconSpace, textTop, kMargin + iconSpace + Width(t), textTop + Height(t)};
  int contentBottom = std::max<int>(box.textRect.bottom, box.icon ? kMargin + 32 : 0);
  int n = static_cast<int>(box.buttons.size());
  int buttonsWidth = n * kButtonWidth + (n - 1) * kButtonGap;
  // The wider of text and button row decides. Three buttons take 3 * 75 + 2 * 6 = 237, so the box
  // is at least 261 wide; a lone OK with short text falls back to the minimum of 120 below.
  int width = std::max<int>(box.textRect.right + kMargin, buttonsWidth + 2 * kMargin);
  width = std::max(width, 120);
  int top = contentBottom + 14;
  int x = (width - buttonsWidth) / 2;
  for (auto& b : box.buttons) {
    b.rect = {x, top, x + kButtonWidth, top + kButtonHeight};
    x += kButtonWidth + kButtonGap;
  }
  return {width, top + kButtonHeight + 10};
}

void Fill(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

void PaintButton(HDC dc, const Button& b, bool focused, bool pressed) {
  RECT r = b.rect;
  // The focus frame takes the outermost pixel and the face shrinks inside it. The label is placed
  // from b.rect instead, so it doesn't shift when the focus changes.
  if (focused) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    InflateRect(&r, -1, -1);
  }
  Fill(dc, r, COLOR_3DFACE);
  // Swapping the light and dark edges makes the button look sunken, and the label moves one pixel
  // with it.
  int light = pressed ? COLOR_3DSHADOW : COLOR_3DHIGHLIGHT, dark = pressed ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW;
  Fill(dc, {r.left, r.top, r.right, r.top + 1}, light);
  Fill(dc, {r.left, r.top, r.left + 1, r.bottom}, light);
  Fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, dark);
  Fill(dc, {r.right - 1, r.top, r.right, r.bottom}, dark);
  RECT text = b.rect;
  if (pressed) OffsetRect(&text, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, b.text, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

void Paint(HWND h, Box& box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  // Without a context there is nothing to end: EndPaint refuses a PAINTSTRUCT whose hdc is null.
  if (!dc) return;
  RECT all;
  GetClientRect(h, &all);
  // The background is painted here in full, which is why the invalidations in this file don't ask
  // for an erase.
  Fill(dc, all, COLOR_3DFACE);
  if (box.icon) DrawIcon(dc, kMargin, kMargin, box.icon);
  HGDIOBJ old = SelectObject(dc, UiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT t = box.textRect;
  DrawTextW(dc, box.text.c_str(), static_cast<int>(box.text.size()), &t, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  for (size_t i = 0; i < box.buttons.size(); ++i)
    PaintButton(dc, box.buttons[i], static_cast<int>(i) == box.focus, static_cast<int>(i) == box.pressed);
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

int ButtonAt(const Box& box, POINT p) {
  for (size_t i = 0; i < box.buttons.size(); ++i)
    if (Contains(box.buttons[i].rect, p)) return static_cast<int>(i);
  return -1;
}

// Keeps the painted focus and the dialog's default button in step. The index must be valid for
// box.buttons, since it is used unchecked.
void Focus(HWND h, Box& box, int index) {
  box.focus = index;
  SendMessageW(h, DM_SETDEFID, static_cast<WPARAM>(box.buttons[static_cast<size_t>(index)].id), 0);
  InvalidateRect(h, nullptr, FALSE);
}

INT_PTR CALLBACK BoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, hence the tests for it in the other messages.
  auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(h, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(h, DWLP_USER, lParam);
      box = reinterpret_cast<Box*>(lParam);
      Focus(h, *box, box->focus);
      // FALSE tells the dialog manager not to set the keyboard focus itself.
      return FALSE;
    case WM_PAINT:
      if (box) Paint(h, *box);
      return TRUE;
    case WM_GETDLGCODE:
      // A dialog procedure returns its real result through DWLP_MSGRESULT; TRUE just says that the
      // message was handled. Asking for arrows and Tab brings those keys here as WM_KEYDOWN.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, DLGC_WANTARROWS | DLGC_WANTTAB);
      return TRUE;
    case WM_KEYDOWN: {
      if (!box) return FALSE;
      // Adding n before taking the remainder keeps a step back from going negative: with three
      // buttons, left from 0 gives (0 + 3 - 1) % 3 = 2.
      int n = static_cast<int>(box->buttons.size());
      if (wParam == VK_TAB || wParam == VK_RIGHT || wParam == VK_DOWN)
        Focus(h, *box, (box->focus + 1) % n);
      else if (wParam == VK_LEFT || wParam == VK_UP)
        Focus(h, *box, (box->focus + n - 1) % n);
      else if (wParam == VK_SPACE)
        EndDialog(h, box->buttons[static_cast<size_t>(box->focus)].id);
      return TRUE;
    }
    case WM_CHAR:
      if (box) {
        char16_t c = static_cast<char16_t>(wParam);
        // The marked letters are capitals, so input is raised to match: y becomes Y, which finds
        // &Yes and answers IDYES. OK and Cancel have no marked letter.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        for (auto& b : box->buttons) {
          std::u16string t = b.text;
          size_t amp = t.find(u'&');
          if (amp != std::u16string::npos && amp + 1 < t.size() && t[amp + 1] == c) {
            EndDialog(h, b.id);
            break;
          }
        }
      }
      return TRUE;
    case WM_LBUTTONDOWN:
      if (box) {
        box->pressed = ButtonAt(*box, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (box->pressed >= 0) {
          // With the capture, the release arrives here even when the mouse has left the window.
          SetCapture(h);
          Focus(h, *box, box->pressed);
        }
      }
      return TRUE;
    case WM_LBUTTONUP:
      if (box && box->pressed >= 0) {
        int over = ButtonAt(*box, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // The index is kept before the field is cleared, because the comparison below still needs
        // it.
        int pressed = box->pressed;
        box->pressed = -1;
        ReleaseCapture();
        InvalidateRect(h, nullptr, FALSE);
        // Releasing elsewhere takes the press back without an answer, though the focus stays on
        // the button that was pressed.
        if (over == pressed) EndDialog(h, box->buttons[static_cast<size_t>(pressed)].id);
      }
      return TRUE;
    case WM_COMMAND:
      if (box) {
        int id = LOWORD(wParam);
        // IDCANCEL is translated first: a lone OK box answers IDOK, and a box with no cancel
        // answer swallows the command and stays open.
        if (id == IDCANCEL) {
          if (box->cancelId) EndDialog(h, box->cancelId);
          return TRUE;
        }
        for (auto& b : box->buttons)
          if (b.id == id) EndDialog(h, id);
      }
      return TRUE;
  }
  return FALSE;
}

int Show(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  Box box;
  box.text = text;
  box.type = type;
  box.buttons = ButtonsFor(type);
  box.cancelId = CancelIdFor(box.buttons);
  // The default button bits count from zero after the shift: MB_DEFBUTTON2 is 0x100 and gives 1.
  // An index past the last button falls back to the first.
  int def = static_cast<int>((type & MB_DEFMASK) >> 8);
  box.focus = def < static_cast<int>(box.buttons.size()) ? def : 0;
  if (LPCSTR icon = IconName(type)) box.icon = LoadIconA(nullptr, icon);

  // Headless with nobody to answer: say it and take the default.
  if (CurrentBackend().headless() && !automation::internal::SessionActive()) {
    std::fprintf(stderr, "MessageBox [%s]: %s -> %s\n", Utf8FromUtf16(caption).c_str(), Utf8FromUtf16(text).c_str(),
                 Utf8FromUtf16(box.buttons[static_cast<size_t>(box.focus)].text).c_str());
    return box.buttons[static_cast<size_t>(box.focus)].id;
  }

  // Must come after the icon and buttons are set. It also fills the button rectangles that the
  // automation items use below.
  SIZE size = Layout(box);
  DialogTemplate t;
  t.caption = Utf8FromUtf16(caption);
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND;
  t.exStyle = WS_EX_DLGMODALFRAME | ((type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
  t.cx = size.cx;
  t.cy = size.cy;
  t.pixels = true;
  t.fontName.clear();

  HWND ownerTop = owner ? TopLevelOf(owner) : nullptr;
  // The box's address arrives in BoxProc as the lParam of WM_INITDIALOG.
  HWND h = CreateDialogFrom(nullptr, t, ownerTop, BoxProc, reinterpret_cast<LPARAM>(&box));
  if (!h) return 0;
  automation::Modal m;
  m.kind = automation::ModalKind::kMessageBox;
  m.window = h;
  m.owner = ownerTop;
  m.caption = t.caption;
  m.text = Utf8FromUtf16(text);
  m.style = type;
  // Button rectangles are in client coordinates; adding the client origin on the screen gives
  // automation screen positions.
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  for (auto& b : box.buttons) {
    automation::ModalItem item;
    item.id = b.id;
    item.text = Utf8FromUtf16(b.text);
    item.rect = Offset(b.rect, origin.x, origin.y);
    m.items.push_back(item);
  }
  // The cancel answer is preferred, else the default button: MB_YESNO with MB_DEFBUTTON2 falls
  // back to IDNO.
  int fallback = box.cancelId ? box.cancelId : box.buttons[static_cast<size_t>(box.focus)].id;
  // Accepts just the ids of buttons in this box. IDCANCEL for a lone OK box, for instance, is
  // reported as a failure and replaced by the fallback, IDOK.
  auto answer = [&](INT_PTR v) -> INT_PTR {
    for (auto& b : box.buttons)
      if (b.id == v) return v;
    automation::ReportFailure("message box \"" + t.caption + "\" answered with " + std::to_string(v) +
                              ", which is none of its buttons");
    return fallback;
  };
  return static_cast<int>(RunModalDialog(h, ownerTop, m, answer, fallback));
}

}  // namespace
}  // namespace zelq::user

using namespace zelq::user;

// A null caption becomes "Error", while an empty one is kept as it is.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return Show(owner, FromAnsi(text), caption ? FromAnsi(caption) : u"Error", type);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return Show(owner, FromWide(text), caption ? FromWide(caption) : u"Error", type);
}
