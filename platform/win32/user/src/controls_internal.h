// What the standard controls share: the object behind each control window,
// notifications to the parent, text in the ANSI code page, and the classic
// drawing.
#pragma once
#include <memory>
#include <string>

#include "win32/controls.h"
#include "win32/user.h"

namespace zelq::controls {

// A control's object lives in the window's first extra bytes from
// WM_NCCREATE to WM_NCDESTROY. Each message holds a reference while it is
// handled, so a handler whose notification destroyed the window may still use
// its members (but not the window).
struct Holder {
  std::shared_ptr<void> object;
};

template <class Control>
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* holder = reinterpret_cast<Holder*>(GetWindowLongPtrA(window, 0));
  if (!holder) {
    if (message != WM_NCCREATE) return DefWindowProcA(window, message, wParam, lParam);
    holder = new Holder{std::make_shared<Control>(window, *reinterpret_cast<const CREATESTRUCTA*>(lParam))};
    SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(holder));
  }
  std::shared_ptr<Control> self = std::static_pointer_cast<Control>(holder->object);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(window, 0, 0);
    delete holder;
    self->Destroyed();
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return self->Handle(message, wParam, lParam);
}

// The base of every control: its window and the helpers a control needs.
class Control {
 public:
  explicit Control(HWND window) : window_(window) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // After WM_NCDESTROY: the window is gone.
  virtual void Destroyed() { window_ = nullptr; }

 protected:
  // Draws the whole control, between BeginPaint and EndPaint.
  virtual void Paint(HDC dc) = 0;
  // Tells the parent of a focus change, after the redraw. A lost focus is
  // told only while the window lives (the focus may have gone because the
  // window is being destroyed).
  virtual void FocusChanged(bool /*gained*/) {}

  // The answer every control gives to a message its own cases left: the
  // background is left to Paint, enabling and focus changes redraw (the
  // latter then go to FocusChanged), WM_PAINT paints, anything else goes to
  // DefWindowProc.
  LRESULT Answer(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window() const { return window_; }
  bool alive() const { return window_ && IsWindow(window_); }
  DWORD style() const { return static_cast<DWORD>(GetWindowLongPtrA(window_, GWL_STYLE)); }
  int id() const { return GetDlgCtrlID(window_); }
  bool enabled() const { return IsWindowEnabled(window_) != FALSE; }
  bool focused() const { return GetFocus() == window_; }
  HWND parent() const { return GetParent(window_); }
  RECT client() const;
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window_, message, wParam, lParam);
  }
  void Redraw() { InvalidateRect(window_, nullptr, TRUE); }

  // WM_COMMAND (id, code) to the parent, sent.
  void Command(WORD code);
  // WM_NOTIFY to the parent, sent, with the header filled in; its answer.
  LRESULT Notify(NMHDR* header, UINT code);
  LRESULT Notify(UINT code) {
    NMHDR header{};
    return Notify(&header, code);
  }

  HWND window_;
};

// ---------------------------------------------------------------- text

// The controls' text is kept as UTF-16; their messages carry Windows-1252.
std::u16string FromAnsiText(LPCSTR text);
std::string ToAnsiText(const std::u16string& text);
// The text of an item record (tabs, tree items) of either character set;
// empty for none.
inline std::u16string ItemText(LPCSTR text) { return FromAnsiText(text); }
inline std::u16string ItemText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
// Copies text to a caller's buffer of `size` characters (terminated, cut to
// fit); answers the characters copied. Size < 0: the buffer is assumed large
// enough (LB_GETTEXT and the like).
int CopyOut(const std::u16string& text, LPSTR buffer, int size);
int CopyOut(const std::u16string& text, LPWSTR buffer, int size);
// Case-insensitive prefix test and ordering of the list controls (whole
// names compare with zelq::EqualsNoCase).
bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix);
int CompareNoCase(const std::u16string& a, const std::u16string& b);

// ---------------------------------------------------------------- drawing

// The classic look: 3D face, two-pixel bevels, white fields.
enum class Edge { kRaised, kSunken, kPressed, kEtched };
void FillColor(HDC dc, const RECT& r, int sysColor);
void FillBrush(HDC dc, const RECT& r, HBRUSH brush);
void DrawBevel(HDC dc, const RECT& r, Edge edge);
// One-pixel frame.
void DrawFrame(HDC dc, const RECT& r, int sysColor);
void DrawDottedFocus(HDC dc, const RECT& r);
void DrawHLine(HDC dc, int x0, int x1, int y, COLORREF color);
void DrawVLine(HDC dc, int x, int y0, int y1, COLORREF color);
// A filled triangle pointing down, centred at (cx, cy), `half` pixels wide each side.
void DrawDownArrow(HDC dc, int cx, int cy, int half, COLORREF color);
void DrawCheckMark(HDC dc, const RECT& box, COLORREF color);
// Text in the control's font; disabled text is embossed.
int DrawLabel(HDC dc, HWND window, const std::u16string& text, RECT r, UINT format, bool enabled,
              COLORREF color = GetSysColor(COLOR_BTNTEXT));
// The font the control draws with (WM_SETFONT's, else the UI font).
HFONT FontOf(HWND window);
// Height of a line of text in the window's font.
int LineHeight(HWND window);
// Width of text in the window's font.
int TextWidth(HWND window, const std::u16string& text);
// The brush the parent gives for the control's background (WM_CTLCOLOR*),
// COLOR_3DFACE's when it gives none.
HBRUSH ParentBrush(HWND window, HDC dc, UINT ctlColorMessage);

// A bitmap or icon handle drawn at (x, y) at its own size.
void DrawPicture(HDC dc, HBITMAP bitmap, int x, int y);
SIZE PictureSize(HBITMAP bitmap);

// ---------------------------------------------------------------- classes

// Registers the standard control classes (system classes of every module).
void RegisterControlClasses();

}  // namespace zelq::controls
