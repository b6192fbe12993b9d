// The tab control: a row of tabs over a display area in which the program
// shows its pages (usually child dialogs).
#include <algorithm>
#include <vector>

#include "controls_internal.h"

namespace zelq::controls {
namespace {

// The gap left of and above the row of tabs; Adjust also counts it into the frame of the display
// area.
constexpr int kBorder = 2;

struct Tab {
  std::u16string text;
  LPARAM param = 0;
  int image = -1;
  DWORD state = 0;
};

// Keeps the tabs in a vector and tracks the current one by index, so inserting and deleting have
// to shift that index. Clicks, arrow keys and TCM_SETCURFOCUS go through UserSelect, which asks
// and tells the parent; TCM_SETCURSEL, inserting and deleting change the selection without a
// notification. Tab positions are not stored: TabRect measures them anew for drawing and hit
// testing, so a changed text moves the tabs after it at once. Showing the right page is left to
// the parent.
class TabControl : public Control {
 public:
  TabControl(HWND window, const CREATESTRUCTA&) : Control(window) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case TCM_INSERTITEMA:
        return lParam ? Insert(index, *reinterpret_cast<const TCITEMA*>(lParam)) : -1;
      case TCM_INSERTITEMW:
        return lParam ? Insert(index, *reinterpret_cast<const TCITEMW*>(lParam)) : -1;
      case TCM_GETITEMA:
        return lParam ? GetItem(index, *reinterpret_cast<TCITEMA*>(lParam)) : FALSE;
      case TCM_GETITEMW:
        return lParam ? GetItem(index, *reinterpret_cast<TCITEMW*>(lParam)) : FALSE;
      case TCM_SETITEMA:
        return lParam ? SetItem(index, *reinterpret_cast<const TCITEMA*>(lParam)) : FALSE;
      case TCM_SETITEMW:
        return lParam ? SetItem(index, *reinterpret_cast<const TCITEMW*>(lParam)) : FALSE;
      case TCM_DELETEITEM:
        if (!Valid(index)) return FALSE;
        tabs_.erase(tabs_.begin() + index);
        // Deleting the current tab leaves none selected, and no neighbour takes its place.
        // Deleting one before it moves the index along: with tab 3 current, deleting tab 1 makes
        // it 2.
        if (current_ == index)
          current_ = -1;
        else if (current_ > index)
          --current_;
        if (focus_ >= count()) focus_ = current_;
        Redraw();
        return TRUE;
      case TCM_DELETEALLITEMS:
        tabs_.clear();
        current_ = focus_ = -1;
        Redraw();
        return TRUE;
      case TCM_GETITEMCOUNT:
        return count();
      case TCM_GETCURSEL:
        return current_;
      case TCM_SETCURSEL: {
        if (!Valid(index)) return -1;
        int old = current_;
        current_ = focus_ = index;
        Redraw();
        return old;
      }
      case TCM_GETCURFOCUS:
        return focus_;
      case TCM_SETCURFOCUS:
        if (Valid(index)) UserSelect(index);
        return 0;
      case TCM_GETROWCOUNT:
        return 1;
      case TCM_GETITEMRECT:
        if (!Valid(index) || !lParam) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = TabRect(index);
        return TRUE;
      case TCM_HITTEST: {
        if (!lParam) return -1;
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
        int hit = TabAt(info->pt);
        info->flags = hit < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return hit;
      }
      case TCM_ADJUSTRECT:
        if (lParam) Adjust(wParam != 0, reinterpret_cast<RECT*>(lParam));
        return 0;
      case WM_LBUTTONDOWN: {
        int hit = TabAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (hit < 0) return 0;
        if (!(style() & TCS_FOCUSNEVER) && GetFocus() != window()) SetFocus(window());
        // Taking the focus and each notification run the parent's code, which may destroy the
        // control, so alive() is asked again before every further step.
        if (alive()) UserSelect(hit);
        if (alive()) Notify(NM_CLICK);
        return 0;
      }
      case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_RIGHT) {
          NMHDR header{};
          Notify(&header, TCN_KEYDOWN);
          int from = current_ < 0 ? 0 : current_;
          int to = std::clamp(from + (wParam == VK_RIGHT ? 1 : -1), 0, count() - 1);
          // At either end `to` is the current tab again, and UserSelect then only redraws without
          // telling the parent.
          if (alive() && Valid(to)) UserSelect(to);
        }
        return 0;
      case WM_SETTEXT:
        Redraw();
        break;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  int count() const { return static_cast<int>(tabs_.size()); }
  bool Valid(int index) const { return index >= 0 && index < count(); }
  int RowHeight() const { return LineHeight(window()) + 8; }

  template <class Item>
  LRESULT Insert(int index, const Item& item) {
    if (index < 0) return -1;
    // An index past the end appends: 9 with three tabs becomes 3, and that is the answer the
    // caller gets.
    index = std::min(index, count());
    Tab t;
    if (item.mask & TCIF_TEXT) t.text = ItemText(item.pszText);
    if (item.mask & TCIF_PARAM) t.param = item.lParam;
    if (item.mask & TCIF_IMAGE) t.image = item.iImage;
    tabs_.insert(tabs_.begin() + index, std::move(t));
    // The first tab becomes the selection; later ones keep it on its tab.
    if (current_ < 0 && count() == 1)
      current_ = 0;
    else if (current_ >= index)
      ++current_;
    // Has to follow the adjustment of current_, whose new value it takes.
    if (focus_ < 0 || focus_ >= index) focus_ = current_;
    Redraw();
    return index;
  }

  template <class Item>
  LRESULT GetItem(int index, Item& item) {
    // Only the fields named in the caller's mask are written; the rest of the structure stays as
    // it was.
    if (!Valid(index)) return FALSE;
    const Tab& t = tabs_[static_cast<size_t>(index)];
    if (item.mask & TCIF_TEXT) CopyOut(t.text, item.pszText, item.cchTextMax);
    if (item.mask & TCIF_PARAM) item.lParam = t.param;
    if (item.mask & TCIF_IMAGE) item.iImage = t.image;
    if (item.mask & TCIF_STATE) item.dwState = t.state & item.dwStateMask;
    return TRUE;
  }

  template <class Item>
  LRESULT SetItem(int index, const Item& item) {
    if (!Valid(index)) return FALSE;
    Tab& t = tabs_[static_cast<size_t>(index)];
    if (item.mask & TCIF_TEXT) t.text = ItemText(item.pszText);
    if (item.mask & TCIF_PARAM) t.param = item.lParam;
    if (item.mask & TCIF_IMAGE) t.image = item.iImage;
    // Bits outside the state mask survive: state 0101 with mask 0011 and new bits 0010 becomes
    // 0110.
    if (item.mask & TCIF_STATE) t.state = (t.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
    Redraw();
    return TRUE;
  }

  // Adds up the widths of the tabs before `index`. A tab is its text plus 14, but at least 40: a
  // first text 50 wide gives 2 to 66, and a second one 10 wide gives 66 to 106. An index that is
  // not found gives an empty rectangle.
  RECT TabRect(int index) const {
    int x = kBorder, h = RowHeight();
    for (int i = 0; i < count(); ++i) {
      int w = std::max(40, TextWidth(window(), tabs_[static_cast<size_t>(i)].text) + 14);
      if (i == index) return {x, kBorder, x + w, h};
      x += w;
    }
    return {};
  }

  // Tests the plain rectangles, without the enlargement Paint gives the chosen tab. PtInRect
  // leaves out the right edge, so neighbours never both match.
  int TabAt(POINT p) const {
    for (int i = 0; i < count(); ++i) {
      RECT r = TabRect(i);
      if (PtInRect(&r, p)) return i;
    }
    return -1;
  }

  // The display area below the tabs, inside the frame, and back.
  void Adjust(bool larger, RECT* r) const {
    // With a line height of 13 the row is 21 high, so top is 23 and side 4: a window of 0, 0, 200,
    // 100 has the display area 4, 23, 196, 96. `larger` is the exact reverse and gives the window
    // for a wanted display area.
    int top = RowHeight() + kBorder, side = kBorder + 2;
    if (larger) {
      r->left -= side;
      r->right += side;
      r->top -= top;
      r->bottom += side;
    } else {
      r->left += side;
      r->right -= side;
      r->top += top;
      r->bottom -= side;
    }
  }

  // A change the user made: the parent may refuse it, and hears it done.
  void UserSelect(int index) {
    // Set before the parent is asked, so during TCN_SELCHANGING the focus already names the wanted
    // tab while the selection is still the old one.
    focus_ = index;
    if (index == current_) {
      Redraw();
      return;
    }
    // A nonzero answer refuses the change. The handler may also have destroyed the control, and
    // then nothing more may be done with it.
    if (Notify(TCN_SELCHANGING) || !alive()) return;
    // Changed before TCN_SELCHANGE goes out, so a parent that asks for TCM_GETCURSEL in its
    // handler learns which page to show.
    current_ = index;
    Redraw();
    Notify(TCN_SELCHANGE);
  }

  void Paint(HDC dc) override {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    int rowBottom = RowHeight();
    RECT body{r.left, rowBottom, r.right, r.bottom};
    FillColor(dc, body, COLOR_3DFACE);
    // The body comes before the tabs because the chosen tab reaches one pixel down over this edge
    // and wipes it out there, which makes the two look joined.
    DrawBevel(dc, body, Edge::kRaised);
    for (int i = 0; i < count(); ++i) {
      RECT t = TabRect(i);
      bool selected = i == current_;
      if (selected) {
        // The chosen tab stands out and joins the body.
        InflateRect(&t, 2, 0);
        t.top -= 2;
        t.bottom += 1;
      }
      FillColor(dc, t, COLOR_3DFACE);
      COLORREF light = GetSysColor(COLOR_3DHIGHLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW),
               shadow = GetSysColor(COLOR_3DSHADOW);
      // The top line starts two pixels in and a single pixel joins it to the left side, which
      // rounds the corner.
      DrawHLine(dc, t.left + 2, t.right - 2, t.top, light);
      DrawVLine(dc, t.left, t.top + 2, t.bottom, light);
      SetPixel(dc, t.left + 1, t.top + 1, light);
      DrawVLine(dc, t.right - 1, t.top + 2, t.bottom, dark);
      DrawVLine(dc, t.right - 2, t.top + 1, t.bottom, shadow);
      RECT label = t;
      label.top += 2;
      DrawLabel(dc, window(), tabs_[static_cast<size_t>(i)].text, label,
                DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, enabled());
      if (selected && focused()) {
        RECT f = label;
        InflateRect(&f, -3, -3);
        DrawDottedFocus(dc, f);
      }
    }
  }

  std::vector<Tab> tabs_;
  // -1 when no tab is selected; otherwise a valid index into tabs_.
  int current_ = -1;
  int focus_ = -1;
};

}  // namespace

WNDPROC TabControlProc() { return ControlProc<TabControl>; }

}  // namespace zelq::controls
