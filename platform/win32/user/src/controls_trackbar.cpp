// The trackbar: a thumb on a channel over a range, with tick marks.
#include <algorithm>
#include <vector>

#include "controls_internal.h"

namespace zelq::controls {
namespace {

// Holds one position inside a range and lets messages, keys and the mouse change it. Changes asked
// for by message go through SetPos and SetRange, which tell the parent nothing; the user's moves
// end in Move, which repaints and then sends WM_HSCROLL or WM_VSCROLL. Geometry is worked out
// afresh from the client area: ChannelRect gives the channel, PixelOf maps a value onto it,
// ThumbRect centres the thumb there and ValueAt maps a pixel back. The dragging, paging and keyed
// flags remember that a TB_ENDTRACK is still owed.
constexpr int kThumbLength = 11;  // along the channel
constexpr int kThumbBreadth = 21;

class Trackbar : public Control {
 public:
  Trackbar(HWND window, const CREATESTRUCTA&) : Control(window) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case TBM_GETPOS:
        return pos_;
      case TBM_SETPOS:
        SetPos(static_cast<LONG>(lParam), wParam != 0);
        return 0;
      case TBM_GETRANGEMIN:
        return min_;
      case TBM_GETRANGEMAX:
        return max_;
      case TBM_SETRANGE:
        SetRange(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)), wParam != 0);
        return 0;
      case TBM_SETRANGEMIN:
        SetRange(static_cast<LONG>(lParam), max_, wParam != 0);
        return 0;
      case TBM_SETRANGEMAX:
        SetRange(min_, static_cast<LONG>(lParam), wParam != 0);
        return 0;
      case TBM_SETTICFREQ:
        // Kept at 1 or more, because the loop in Tics steps by it and would not end with a step of
        // 0.
        frequency_ = std::max<LONG>(1, static_cast<LONG>(wParam));
        Redraw();
        return 0;
      case TBM_SETTIC: {
        LONG t = static_cast<LONG>(lParam);
        if (t < min_ || t > max_) return FALSE;
        tics_.push_back(t);
        Redraw();
        return TRUE;
      }
      case TBM_CLEARTICS:
        tics_.clear();
        if (wParam) Redraw();
        return 0;
      case TBM_GETNUMTICS:
        // The 2 are the end marks, which Tics leaves out. Range 0 to 100 with automatic ticks of
        // 20 gives 20, 40, 60 and 80, so the answer is 6.
        return (style() & TBS_NOTICKS) ? 0 : static_cast<LRESULT>(Tics().size() + 2);
      case TBM_GETTIC: {
        std::vector<LONG> t = Tics();
        return wParam < t.size() ? t[wParam] : -1;
      }
      case TBM_GETTICPOS: {
        std::vector<LONG> t = Tics();
        return wParam < t.size() ? PixelOf(t[wParam]) : -1;
      }
      case TBM_SETPAGESIZE: {
        // Returns the size in effect, so a page never set reports the computed fallback rather
        // than 0.
        LONG old = page();
        page_ = static_cast<LONG>(lParam);
        return old;
      }
      case TBM_GETPAGESIZE:
        return page();
      case TBM_SETLINESIZE: {
        LONG old = line_;
        line_ = static_cast<LONG>(lParam);
        return old;
      }
      case TBM_GETLINESIZE:
        return line_;
      case TBM_GETTHUMBRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = ThumbRect();
        return 0;
      case TBM_GETCHANNELRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = ChannelRect();
        return 0;
      case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
      case WM_KEYUP:
        // Set only by keys that KeyDown handles, so releasing another key sends no TB_ENDTRACK.
        if (keyed_) {
          keyed_ = false;
          NotifyScroll(TB_ENDTRACK);
        }
        return 0;
      case WM_LBUTTONDOWN:
        MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_MOUSEMOVE:
        if (dragging_) Drag({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_LBUTTONUP:
        MouseUp();
        return 0;
      case WM_CAPTURECHANGED:
        // Reached with a flag still set when the capture is lost before the button comes up; the
        // parent still gets its TB_ENDTRACK.
        if (dragging_ || paging_) {
          dragging_ = paging_ = false;
          NotifyScroll(TB_ENDTRACK);
        }
        return 0;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  bool vertical() const { return (style() & TBS_VERT) != 0; }
  // Without a positive page size a page is a fifth of the range, at least 1: 0 to 100 gives 20,
  // and 0 to 3 gives 1 instead of 0.
  LONG page() const { return page_ > 0 ? page_ : std::max<LONG>(1, (max_ - min_) / 5); }

  void SetRange(LONG low, LONG high, bool redraw) {
    min_ = low;
    // A high end below the low one collapses the range onto low: 10 and 5 become 10 to 10. This
    // keeps min_ <= max_, which the std::clamp calls require.
    max_ = std::max(low, high);
    pos_ = std::clamp(pos_, min_, max_);
    if (redraw) Redraw();
  }

  void SetPos(LONG pos, bool redraw) {
    pos_ = std::clamp(pos, min_, max_);
    if (redraw) Redraw();
  }

  // The interior ticks: every `frequency_` with TBS_AUTOTICKS, and those set.
  std::vector<LONG> Tics() const {
    std::vector<LONG> t;
    if (style() & TBS_NOTICKS) return t;
    // Starts one step past min_ and stops short of max_, since the ends are not interior: 0 to 10
    // by 3 gives 3, 6 and 9.
    if (style() & TBS_AUTOTICKS)
      for (LONG v = min_ + frequency_; v < max_; v += frequency_) t.push_back(v);
    // SetRange does not prune tics_, so marks outside the present range are skipped here and show
    // again if the range widens.
    for (LONG v : tics_)
      if (v > min_ && v < max_) t.push_back(v);
    // std::unique drops only equal neighbours, hence the sort first. A set tick that falls on an
    // automatic one then counts once.
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    return t;
  }

  // The channel along the control, across where the thumb sits.
  RECT ChannelRect() const {
    RECT r = client();
    int across = vertical() ? (r.right - r.left) : (r.bottom - r.top);
    int breadth = std::min(kThumbBreadth, across);
    // TBS_BOTH is tested first and centres the thumb; TBS_TOP puts it at the far edge, leaving
    // room for ticks before it. With 30 pixels across, the tops are 4 and 9.
    int thumbTop = (style() & TBS_BOTH) ? (across - breadth) / 2 : (style() & TBS_TOP) ? across - breadth : 0;
    if (across > breadth + 8 && !(style() & (TBS_BOTH | TBS_TOP))) thumbTop = 4;
    int centre = thumbTop + breadth / 2;
    // Inset by half a thumb plus 2 pixels, so the thumb fits at both ends. For a width of 200 the
    // channel runs from 7 to 193, and the thumb spans 2 to 13 or 188 to 199.
    int start = kThumbLength / 2 + 2, end = (vertical() ? r.bottom : r.right) - kThumbLength / 2 - 2;
    if (vertical()) return {centre - 2, start, centre + 2, std::max(start, end)};
    return {start, centre - 2, std::max(start, end), centre + 2};
  }

  int PixelOf(LONG value) const {
    RECT c = ChannelRect();
    int a = vertical() ? c.top : c.left, b = vertical() ? c.bottom : c.right;
    if (max_ == min_) return a;
    // The product is taken in long long, as pixels times a wide range can exceed an int. On a
    // channel from 7 to 193, value 50 of 0 to 100 lands on 7 + 93 = 100.
    return a + static_cast<int>(static_cast<long long>(b - a) * (value - min_) / (max_ - min_));
  }

  LONG ValueAt(int pixel) const {
    RECT c = ChannelRect();
    int a = vertical() ? c.top : c.left, b = vertical() ? c.bottom : c.right;
    if (b <= a) return min_;
    // Adding half the channel length rounds to the nearest value: on that channel pixel 8 gives
    // (100 + 93) / 186 = 1. The clamp holds a drag past either end at that end.
    long long v = min_ + (static_cast<long long>(pixel - a) * (max_ - min_) + (b - a) / 2) / (b - a);
    return static_cast<LONG>(std::clamp<long long>(v, min_, max_));
  }

  RECT ThumbRect() const {
    RECT c = ChannelRect();
    int at = PixelOf(pos_);
    int mid = vertical() ? (c.left + c.right) / 2 : (c.top + c.bottom) / 2;
    int half = kThumbLength / 2, across = kThumbBreadth / 2;
    if (vertical()) return {mid - across, at - half, mid - across + kThumbBreadth, at - half + kThumbLength};
    return {at - half, mid - across, at - half + kThumbLength, mid - across + kThumbBreadth};
  }

  void NotifyScroll(WORD code) {
    HWND p = parent();
    if (!p) return;
    // Only the two thumb codes carry the position, and only its low 16 bits; for a full value the
    // parent asks with TBM_GETPOS.
    WORD position = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<WORD>(pos_) : 0;
    SendMessageA(p, vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(window()));
  }

  // A user's move: the new position shows, then the parent hears of it.
  void Move(LONG to, WORD code) {
    to = std::clamp(to, min_, max_);
    // A move that the clamp cancels, such as Left at min_, neither repaints nor notifies.
    if (to == pos_) return;
    pos_ = to;
    Redraw();
    NotifyScroll(code);
  }

  void KeyDown(UINT key) {
    keyed_ = true;
    switch (key) {
      case VK_LEFT:
      case VK_UP:
        Move(pos_ - line_, TB_LINEUP);
        break;
      case VK_RIGHT:
      case VK_DOWN:
        Move(pos_ + line_, TB_LINEDOWN);
        break;
      case VK_PRIOR:
        Move(pos_ - page(), TB_PAGEUP);
        break;
      case VK_NEXT:
        Move(pos_ + page(), TB_PAGEDOWN);
        break;
      case VK_HOME:
        Move(min_, TB_TOP);
        break;
      case VK_END:
        Move(max_, TB_BOTTOM);
        break;
      default:
        keyed_ = false;
    }
  }

  void MouseDown(POINT p) {
    if (GetFocus() != window()) SetFocus(window());
    // Taking the focus runs other handlers, which may destroy the control, so this is asked before
    // the capture is taken.
    if (!alive()) return;
    SetCapture(window());
    RECT thumb = ThumbRect();
    if (PtInRect(&thumb, p)) {
      dragging_ = true;
      // Remembers how far from the thumb's centre it was gripped, so it does not jump on the first
      // move. Gripped at 103 with the centre at 100, a drag to 110 asks for the value at 107.
      grab_ = (vertical() ? p.y : p.x) - PixelOf(pos_);
      return;
    }
    paging_ = true;
    int at = vertical() ? p.y : p.x;
    if (at < PixelOf(pos_))
      Move(pos_ - page(), TB_PAGEUP);
    else
      Move(pos_ + page(), TB_PAGEDOWN);
  }

  void Drag(POINT p) { Move(ValueAt((vertical() ? p.y : p.x) - grab_), TB_THUMBTRACK); }

  void MouseUp() {
    bool dragged = dragging_, paged = paging_;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; with the flags still set, that
    // handler would send a second TB_ENDTRACK.
    dragging_ = paging_ = false;
    if (GetCapture() == window()) ReleaseCapture();
    if (dragged) NotifyScroll(TB_THUMBPOSITION);
    // The parent may destroy the control while handling TB_THUMBPOSITION, so alive() is asked
    // again.
    if ((dragged || paged) && alive()) NotifyScroll(TB_ENDTRACK);
  }

  void Paint(HDC dc) override {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    RECT channel = ChannelRect();
    DrawBevel(dc, channel, Edge::kSunken);
    RECT thumb = ThumbRect();
    if (!(style() & TBS_NOTICKS)) {
      COLORREF ink = GetSysColor(COLOR_BTNTEXT);
      std::vector<LONG> marks = Tics();
      marks.insert(marks.begin(), min_);
      marks.push_back(max_);
      // TBS_TOP alone marks only the top or left side, TBS_BOTH marks both, and neither style
      // marks only the bottom or right.
      bool before = (style() & (TBS_TOP | TBS_BOTH)) != 0, after = !(style() & TBS_TOP) || (style() & TBS_BOTH);
      for (LONG v : marks) {
        int at = PixelOf(v);
        int len = v == min_ || v == max_ ? 4 : 3;
        if (vertical()) {
          if (after) DrawHLine(dc, thumb.right + 2, thumb.right + 2 + len, at, ink);
          if (before) DrawHLine(dc, thumb.left - 2 - len, thumb.left - 2, at, ink);
        } else {
          if (after) DrawVLine(dc, at, thumb.bottom + 2, thumb.bottom + 2 + len, ink);
          if (before) DrawVLine(dc, at, thumb.top - 2 - len, thumb.top - 2, ink);
        }
      }
    }
    if (!(style() & TBS_NOTHUMB)) {
      FillColor(dc, thumb, COLOR_3DFACE);
      DrawBevel(dc, thumb, Edge::kRaised);
    }
    if (focused()) DrawDottedFocus(dc, r);
  }

  LONG min_ = 0, max_ = 100, pos_ = 0;
  // A page_ of 0 means not set, and page() then derives one from the range.
  LONG page_ = 0, line_ = 1, frequency_ = 1;
  std::vector<LONG> tics_;
  bool dragging_ = false, paging_ = false, keyed_ = false;
  int grab_ = 0;
};

}  // namespace

WNDPROC TrackbarProc() { return ControlProc<Trackbar>; }

}  // namespace zelq::controls
