// The progress bar: a range and a position shown as filled blocks.
#include <algorithm>

#include "controls_internal.h"

namespace zelq::controls {
namespace {

// Keeps a range, a position and a step, and paints the share of the range that is done. Position
// changes go through Move or SetRange, which hold low_ <= pos_ <= high_; Paint relies on that.
class Progress : public Control {
 public:
  Progress(HWND window, const CREATESTRUCTA&) : Control(window) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case PBM_SETRANGE: {
        // Each limit is packed into 16 bits here; PBM_GETRANGE hands out the full values.
        LRESULT old = MAKELRESULT(low_, high_);
        SetRange(static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam)));
        return old;
      }
      case PBM_SETRANGE32: {
        LRESULT old = MAKELRESULT(low_, high_);
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return old;
      }
      case PBM_GETRANGE:
        if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {low_, high_};
        return wParam ? low_ : high_;
      case PBM_SETPOS:
        return Move(static_cast<int>(wParam));
      case PBM_DELTAPOS:
        return Move(pos_ + static_cast<int>(wParam));
      case PBM_SETSTEP: {
        int old = step_;
        step_ = static_cast<int>(wParam);
        return old;
      }
      case PBM_STEPIT: {
        // Stepping past the end starts again from the bottom.
        int next = pos_ + step_;
        // With a range of 0 to 100 and a step of 10, 95 goes to 105 and so to 5. A negative step
        // does not wrap; Move stops it at low_.
        if (next > high_) next = low_ + (next - high_);
        return Move(next);
      }
      case PBM_GETPOS:
        return pos_;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  void SetRange(int low, int high) {
    low_ = low;
    // std::clamp needs low <= high, so a reversed range collapses to the single value `low`, for
    // which Paint fills nothing.
    high_ = std::max(low, high);
    pos_ = std::clamp(pos_, low_, high_);
    Redraw();
  }

  LRESULT Move(int to) {
    int old = pos_;
    pos_ = std::clamp(to, low_, high_);
    if (pos_ != old) Redraw();
    return old;
  }

  void Paint(HDC dc) override {
    RECT r = client();
    FillColor(dc, r, COLOR_3DFACE);
    DrawBevel(dc, r, Edge::kSunken);
    RECT in = r;
    InflateRect(&in, -3, -3);
    bool vertical = (style() & PBS_VERTICAL) != 0;
    int span = vertical ? in.bottom - in.top : in.right - in.left;
    // The product is taken in 64 bits because pixels times a large 32-bit position would overflow
    // an int.
    int filled = high_ > low_ ? static_cast<int>(static_cast<long long>(span) * (pos_ - low_) / (high_ - low_)) : 0;
    int block =
        (style() & PBS_SMOOTH) ? span : std::max(4, (vertical ? in.right - in.left : in.bottom - in.top) * 2 / 3);
    // Blocks are two pixels apart and the last is cut to fit: 60 filled pixels with blocks of 9
    // start at 0, 11, 22, 33, 44 and 55, the last being 5 long. Vertical bars grow from the
    // bottom.
    for (int at = 0; at < filled; at += block + 2) {
      int len = std::min(block, filled - at);
      RECT b = vertical ? RECT{in.left, in.bottom - at - len, in.right, in.bottom - at}
                        : RECT{in.left + at, in.top, in.left + at + len, in.bottom};
      FillColor(dc, b, COLOR_HIGHLIGHT);
    }
  }

  int low_ = 0, high_ = 100, pos_ = 0, step_ = 10;
};

}  // namespace

WNDPROC ProgressProc() { return ControlProc<Progress>; }

}  // namespace zelq::controls
