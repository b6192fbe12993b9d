// The list box: one selection, keyboard and mouse choice, a scroll bar.
#include <algorithm>

#include "controls_list.h"
#include "zelq/ansi.h"

namespace zelq::controls {
namespace {

// A list box made of a ListModel and a stored top row. Handle offers each message to the shared
// item handler first, then to its own switch, and passes the rest to Answer. Mouse, key and typed
// choices all end in Choose, which scrolls, selects and tells the parent; selections made by
// message change the model directly and send no LBN_SELCHANGE.
class ListBox : public Control {
 public:
  ListBox(HWND window, const CREATESTRUCTA& cs) : Control(window), model_((cs.style & LBS_SORT) != 0) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleItemMessage(model_, message, wParam, lParam, &result)) {
      // The messages named here only read. After the others the list may be shorter, so the top
      // row is brought back in range: with 5 rows visible, going from 20 items to 12 takes a top
      // of 15 down to 7.
      if (message != LB_GETCOUNT && message != LB_GETCURSEL && message != LB_GETTEXT && message != LB_GETTEXTLEN &&
          message != LB_GETITEMDATA && message != LB_FINDSTRING && message != LB_FINDSTRINGEXACT) {
        view_.top = std::clamp(view_.top, 0, Layout().MaxTop(model_.count()));
        Redraw();
      }
      return result;
    }
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case LB_SETCURSEL: {
        // The cast through INT_PTR keeps the sign, so a wParam of -1 arrives as -1 and clears the
        // selection. Clearing answers LB_ERR although it succeeded.
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!model_.Select(index)) return LB_ERR;
        if (index >= 0) ShowItem(index);
        Redraw();
        return index < 0 ? LB_ERR : index;
      }
      case LB_SELECTSTRING: {
        int found = model_.Find(static_cast<int>(static_cast<INT_PTR>(wParam)),
                                FromAnsiText(reinterpret_cast<LPCSTR>(lParam)), false);
        if (found < 0) return LB_ERR;
        model_.Select(found);
        ShowItem(found);
        Redraw();
        return found;
      }
      case LB_GETTOPINDEX:
        return view_.top;
      case LB_SETTOPINDEX: {
        int index = static_cast<int>(wParam);
        if (index < 0 || (index >= model_.count() && model_.count() > 0)) return LB_ERR;
        view_.top = std::clamp(index, 0, Layout().MaxTop(model_.count()));
        Redraw();
        return LB_OKAY;
      }
      case LB_GETITEMHEIGHT:
        return ItemHeight();
      case LB_SETITEMHEIGHT:
        // Zero is refused because an itemHeight_ of 0 stands for the font's line height.
        if (LOWORD(lParam) == 0) return LB_ERR;
        itemHeight_ = LOWORD(lParam);
        Redraw();
        return LB_OKAY;
      case LB_GETITEMRECT: {
        int index = static_cast<int>(wParam);
        if (!model_.valid(index) || !lParam) return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = Layout().ItemRect(index);
        return LB_OKAY;
      }
      case LB_ITEMFROMPOINT: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Two hit tests: the clamped one gives the nearest visible row for the low word, the
        // strict one tells whether the point was off the rows, for the high word. An empty list
        // answers index 0.
        int index = Layout().ItemAt(p, model_.count(), true);
        bool outside = Layout().ItemAt(p, model_.count(), false) < 0;
        return MAKELRESULT(std::max(index, 0), outside ? 1 : 0);
      }
      case WM_LBUTTONDOWN:
        MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_MOUSEMOVE:
        if (tracking_) Track({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_LBUTTONUP:
        if (tracking_) {
          tracking_ = false;
          ReleaseCapture();
        }
        return 0;
      case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (Layout().ItemAt(p, model_.count(), false) >= 0 && (style() & LBS_NOTIFY)) Command(LBN_DBLCLK);
        return 0;
      }
      // Capture can be lost without a button-up, and later moves must then no longer change the
      // selection.
      case WM_CAPTURECHANGED:
        tracking_ = false;
        return 0;
      case WM_MOUSEWHEEL:
        // Only the sign of the wheel delta counts, so 120 and 240 both scroll up three rows.
        Scroll(static_cast<SHORT>(HIWORD(wParam)) > 0 ? -3 : 3);
        return 0;
      case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
      case WM_CHAR:
        TypeAhead(static_cast<UINT>(wParam));
        return 0;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  int ItemHeight() const { return itemHeight_ > 0 ? itemHeight_ : LineHeight(window()); }

  // Fills a copy of view_ from the window's present size and style. Only whole rows count: an area
  // 100 high with rows of 13 holds 7, so WS_VSCROLL shows a bar from the eighth item on, or at any
  // count with LBS_DISABLENOSCROLL.
  ListView Layout() const {
    ListView v = view_;
    v.area = client();
    v.itemHeight = ItemHeight();
    v.scrollBar = (style() & WS_VSCROLL) &&
                  ((style() & LBS_DISABLENOSCROLL) ||
                   model_.count() > std::max(1, (v.area.bottom - v.area.top) / std::max(1, v.itemHeight)));
    return v;
  }

  void ShowItem(int index) { view_.top = Layout().TopShowing(index, model_.count()); }

  void Scroll(int rows) {
    int top = std::clamp(view_.top + rows, 0, Layout().MaxTop(model_.count()));
    if (top == view_.top) return;
    view_.top = top;
    Redraw();
  }

  // A selection the user made: LBN_SELCHANGE when it changed.
  void Choose(int index) {
    if (index < 0 || index >= model_.count() || (style() & LBS_NOSEL)) return;
    ShowItem(index);
    // Choosing the selected item again may still have scrolled it back into view, so it is
    // redrawn, but the parent hears nothing. Dragging within one row ends here.
    if (model_.selection() == index) {
      Redraw();
      return;
    }
    model_.Select(index);
    Redraw();
    if (style() & LBS_NOTIFY) Command(LBN_SELCHANGE);
  }

  void MouseDown(POINT p) {
    if (GetFocus() != window()) SetFocus(window());
    // Taking the focus sends LBN_SETFOCUS, and the parent's handler may destroy this window.
    if (!alive()) return;
    ListView v = Layout();
    if (int bar = ScrollBarHit(v, p, model_.count())) {
      // A page hit of -2 or +2 is halved to a direction and multiplied by the visible rows: -2
      // with 7 rows scrolls by -7.
      Scroll(bar == -1 || bar == 1 ? bar : bar / 2 * v.visibleRows());
      return;
    }
    int index = v.ItemAt(p, model_.count(), false);
    if (index < 0) return;
    tracking_ = true;
    SetCapture(window());
    Choose(index);
  }

  void Track(POINT p) {
    int index = Layout().ItemAt(p, model_.count(), true);
    if (index >= 0) Choose(index);
  }

  void KeyDown(UINT key) {
    int n = model_.count();
    if (n == 0) return;
    int cur = model_.selection(), page = Layout().visibleRows();
    switch (key) {
      case VK_UP:
        Choose(cur < 0 ? 0 : std::max(0, cur - 1));
        break;
      case VK_DOWN:
        Choose(cur < 0 ? 0 : std::min(n - 1, cur + 1));
        break;
      case VK_PRIOR:
        // Paging moves one row less than the view holds, so a row of context remains: from item 10
        // with 7 rows visible, up goes to 4 and down to 16.
        Choose(std::max(0, (cur < 0 ? 0 : cur) - page + 1));
        break;
      case VK_NEXT:
        Choose(std::min(n - 1, (cur < 0 ? 0 : cur) + page - 1));
        break;
      case VK_HOME:
        Choose(0);
        break;
      case VK_END:
        Choose(n - 1);
        break;
    }
  }

  void TypeAhead(UINT code) {
    if (code < 0x20) return;
    char16_t c = code < 0x100 ? CharFromAnsi(static_cast<unsigned char>(code)) : static_cast<char16_t>(code);
    // The search starts after the selection and wraps, so typing the same letter again steps
    // through the items that begin with it.
    int found = model_.Find(model_.selection(), std::u16string(1, c), false);
    if (found >= 0) Choose(found);
  }

  void FocusChanged(bool gained) override {
    if (style() & LBS_NOTIFY) Command(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
  }

  void Paint(HDC dc) override {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORLISTBOX));
    PaintList(dc, window(), model_, Layout(), model_.selection(), focused(), enabled());
  }

  ListModel model_;
  // Only `top` is kept up to date here; Layout sets the other fields in its copy.
  ListView view_;
  int itemHeight_ = 0;
  // True from a press on a row until the button is released or the capture is lost.
  bool tracking_ = false;
};

}  // namespace

WNDPROC ListBoxProc() { return ControlProc<ListBox>; }

}  // namespace zelq::controls
