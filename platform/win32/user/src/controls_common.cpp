// The controls' shared helpers: notifications, text, classic drawing.
#include <algorithm>
#include <cstring>

#include "controls_internal.h"
#include "zelq/ansi.h"
#include "zelq/text.h"

namespace zelq::controls {

// Supplies what the standard controls have in common: default answers to messages, notifications
// to the parent, text conversion and copying, and the classic drawing in system colours. A control
// passes the messages it leaves over to Answer, which calls back into its Paint and FocusChanged.
// Command and Notify send synchronously, so the parent's handler runs, and may destroy the window,
// before they return. The drawing helpers build on each other, bevels from rings or frames and
// rings from one-pixel lines, while the text helpers measure and draw with the font from FontOf
// and then put the old one back.
RECT Control::client() const {
  RECT r{};
  GetClientRect(window_, &r);
  return r;
}

void Control::Command(WORD code) {
  HWND p = parent();
  if (!p) return;
  SendMessageA(p, WM_COMMAND, MAKEWPARAM(id(), code), reinterpret_cast<LPARAM>(window_));
}

LRESULT Control::Answer(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Redraw();
      bool gained = message == WM_SETFOCUS;
      if (gained || alive()) FocusChanged(gained);
      return 0;
    }
    case WM_ENABLE:
      Redraw();
      return 0;
    // Claiming the background as erased keeps DefWindowProc from filling it with the class brush,
    // so Paint has to cover the whole client area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region, which stops WM_PAINT from coming again; EndPaint
      // is owed only when it gave a DC.
      if (HDC dc = BeginPaint(window_, &ps)) {
        Paint(dc);
        EndPaint(window_, &ps);
      }
      return 0;
    }
  }
  return Default(message, wParam, lParam);
}

// The header may be the first member of a larger notification record on the caller's stack, as the
// call returns only after the parent has answered. Without a parent the answer is 0 and the header
// stays unfilled.
LRESULT Control::Notify(NMHDR* header, UINT code) {
  HWND p = parent();
  if (!p) return 0;
  header->hwndFrom = window_;
  header->idFrom = static_cast<UINT_PTR>(id());
  header->code = code;
  return SendMessageA(p, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// ---------------------------------------------------------------- text

std::u16string FromAnsiText(LPCSTR text) { return text ? Utf16FromAnsi(text) : std::u16string(); }
std::string ToAnsiText(const std::u16string& text) { return AnsiFromUtf16(text); }

// The size counts the terminator and is applied to the converted bytes: "Hello" into a size of 4
// stores "Hel" and answers 3. A size of 0 writes nothing, not even the terminator.
int CopyOut(const std::u16string& text, LPSTR buffer, int size) {
  if (!buffer) return 0;
  std::string a = ToAnsiText(text);
  size_t n = size < 0 ? a.size() : size == 0 ? 0 : std::min(a.size(), static_cast<size_t>(size) - 1);
  if (size == 0) return 0;
  std::memcpy(buffer, a.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int CopyOut(const std::u16string& text, LPWSTR buffer, int size) {
  if (!buffer || size == 0) return 0;
  size_t n = size < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<int>(n);
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
  return true;
}

// The first differing folded character decides; if there is none, the shorter text comes first, so
// "ab" sorts before "ABC" and "ab" equals "AB".
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------- drawing

void FillColor(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }
void FillBrush(HDC dc, const RECT& r, HBRUSH brush) { FillRect(dc, &r, brush); }

// The right end is exclusive: x0 = 3 and x1 = 6 paint pixels 3, 4 and 5. An empty or reversed span
// draws nothing.
void DrawHLine(HDC dc, int x0, int x1, int y, COLORREF color) {
  if (x1 <= x0) return;
  HBRUSH b = CreateSolidBrush(color);
  RECT r{x0, y, x1, y + 1};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void DrawVLine(HDC dc, int x, int y0, int y1, COLORREF color) {
  if (y1 <= y0) return;
  HBRUSH b = CreateSolidBrush(color);
  RECT r{x, y0, x + 1, y1};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

namespace {
// One ring of a bevel: top and left in `light`, bottom and right in `dark`.
void Ring(HDC dc, const RECT& r, int light, int dark) {
  COLORREF l = GetSysColor(light), d = GetSysColor(dark);
  // The light lines stop one pixel short and the dark ones run full length, so the top-right and
  // bottom-left corners come out dark.
  DrawHLine(dc, r.left, r.right - 1, r.top, l);
  DrawVLine(dc, r.left, r.top, r.bottom - 1, l);
  DrawHLine(dc, r.left, r.right, r.bottom - 1, d);
  DrawVLine(dc, r.right - 1, r.top, r.bottom, d);
}
}  // namespace

// Both rings lie inside r, so content has to keep two pixels away from each side. The etched edge
// reverses the colours of its inner ring, which makes it look like a groove.
void DrawBevel(HDC dc, const RECT& r, Edge edge) {
  RECT in = r;
  InflateRect(&in, -1, -1);
  switch (edge) {
    case Edge::kRaised:
      Ring(dc, r, COLOR_3DHIGHLIGHT, COLOR_3DDKSHADOW);
      Ring(dc, in, COLOR_3DLIGHT, COLOR_3DSHADOW);
      break;
    case Edge::kSunken:
      Ring(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      Ring(dc, in, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
      break;
    case Edge::kPressed:
      DrawFrame(dc, r, COLOR_3DDKSHADOW);
      DrawFrame(dc, in, COLOR_3DSHADOW);
      break;
    case Edge::kEtched:
      Ring(dc, r, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      Ring(dc, in, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
      break;
  }
}

void DrawFrame(HDC dc, const RECT& r, int sysColor) { FrameRect(dc, &r, GetSysColorBrush(sysColor)); }

// The dots are set, not inverted, so drawing them a second time does not remove them; that takes a
// repaint.
void DrawDottedFocus(HDC dc, const RECT& r) {
  COLORREF c = GetSysColor(COLOR_WINDOWTEXT);
  for (int x = r.left; x < r.right; x += 2) {
    SetPixel(dc, x, r.top, c);
    SetPixel(dc, x, r.bottom - 1, c);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixel(dc, r.left, y, c);
    SetPixel(dc, r.right - 1, y, c);
  }
}

// Each row loses one pixel at both ends: half = 3 gives rows of 7, 5, 3 and 1 pixels, from cy - 1
// down to cy + 2.
void DrawDownArrow(HDC dc, int cx, int cy, int half, COLORREF color) {
  for (int i = 0; i <= half; ++i) DrawHLine(dc, cx - half + i, cx + half - i + 1, cy - half / 2 + i, color);
}

void DrawCheckMark(HDC dc, const RECT& box, COLORREF color) {
  // A tick three pixels thick: down-right for three steps, then up-right.
  int x = box.left + (box.right - box.left - 7) / 2, y = box.top + (box.bottom - box.top - 7) / 2 + 2;
  // The column tops run y, y+1, y+2, y+1, y, y-1, y-2. The +2 in y makes room for that rise, so
  // the tick fills a centred 7 by 7 square.
  for (int i = 0; i < 7; ++i) {
    int top = i < 3 ? y + i : y + 4 - i;
    DrawVLine(dc, x + i, top, top + 3, color);
  }
}

// The handle stays the property of the window or the system, so callers must not delete it.
HFONT FontOf(HWND window) {
  auto f = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int LineHeight(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return 13;
  // A DC from GetDC does not carry the control's font, so it must be selected before measuring.
  HGDIOBJ old = SelectObject(dc, FontOf(window));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return std::max<int>(1, tm.tmHeight);
}

int TextWidth(HWND window, const std::u16string& text) {
  if (text.empty()) return 0;
  HDC dc = GetDC(window);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, FontOf(window));
  SIZE s{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &s);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return s.cx;
}

int DrawLabel(HDC dc, HWND window, const std::u16string& text, RECT r, UINT format, bool enabled, COLORREF color) {
  HGDIOBJ old = SelectObject(dc, FontOf(window));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  auto* t = reinterpret_cast<LPCWSTR>(text.c_str());
  int n = static_cast<int>(text.size());
  int height;
  if (enabled) {
    SetTextColor(dc, color);
    height = DrawTextW(dc, t, n, &r, format);
  } else {
    // The highlight copy goes down first, one pixel right and below, and the grey text covers it;
    // `color` is not used here.
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_3DHIGHLIGHT));
    DrawTextW(dc, t, n, &shadow, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    height = DrawTextW(dc, t, n, &r, format);
  }
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
  return height;
}

// While handling the message the parent may also set the text colour in dc, so callers can read it
// back afterwards. Without a brush from the parent, edit and list fields get the window colour,
// the rest the 3D face. Callers must not delete the result.
HBRUSH ParentBrush(HWND window, HDC dc, UINT ctlColorMessage) {
  HWND p = GetParent(window);
  HBRUSH b = p ? reinterpret_cast<HBRUSH>(
                     SendMessageA(p, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)))
               : nullptr;
  if (b) return b;
  bool field = ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX;
  return GetSysColorBrush(field ? COLOR_WINDOW : COLOR_3DFACE);
}

// A size of 0 by 0 stands for no usable bitmap, and DrawPicture tests for it.
SIZE PictureSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return {0, 0};
  return {bm.bmWidth, bm.bmHeight};
}

void DrawPicture(HDC dc, HBITMAP bitmap, int x, int y) {
  SIZE s = PictureSize(bitmap);
  if (!s.cx || !s.cy) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before the DC is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace zelq::controls

void InitCommonControls() {}
// Only the pointer is tested; the record's contents are not read.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init ? TRUE : FALSE; }
