// The combo box as a drop-down list: a selection field, and a list that
// drops below it in a popup window of its own.
//
// The styles with an edit field (CBS_SIMPLE, CBS_DROPDOWN) behave as the
// drop-down list here; text set with WM_SETTEXT shows while nothing is
// selected.
#include <algorithm>

#include "controls_list.h"
#include "zelq/ansi.h"

namespace zelq::controls {
namespace {

// What the dropped list asks of its combo box.
class DropOwner {
 public:
  virtual ~DropOwner() = default;
  // The list reads the items straight from the combo box and keeps no copy, so both show the same
  // content.
  virtual const ListModel& items() const = 0;
  // The user chose an item (-1: dismissed the list).
  virtual void Dropped(int chosen) = 0;
  // The popup was destroyed without Close asking for it, for instance along with its owner window.
  virtual void PopupGone() = 0;
};

// Lets one handler for list items serve the combo box too. The result 0 means the message is not
// about the items and needs its own case.
UINT ListMessageOf(UINT comboMessage) {
  switch (comboMessage) {
    case CB_ADDSTRING:
      return LB_ADDSTRING;
    case CB_INSERTSTRING:
      return LB_INSERTSTRING;
    case CB_DELETESTRING:
      return LB_DELETESTRING;
    case CB_RESETCONTENT:
      return LB_RESETCONTENT;
    case CB_GETCOUNT:
      return LB_GETCOUNT;
    case CB_GETCURSEL:
      return LB_GETCURSEL;
    case CB_GETLBTEXT:
      return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
      return LB_GETTEXTLEN;
    case CB_FINDSTRING:
      return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
      return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
      return LB_GETITEMDATA;
    case CB_SETITEMDATA:
      return LB_SETITEMDATA;
  }
  return 0;
}

// The combo box that is dropping its list on this thread; the list takes
// its owner from here, never from a creation parameter anyone could give.
thread_local DropOwner* t_dropping = nullptr;

// The dropped list: a popup that never takes the activation; it holds the
// mouse while it is open, so a press outside it closes it.
class DropList : public Control {
 public:
  // Clears the thread's pointer as soon as it is taken, so that another window of this class
  // created later does not pick up the same owner.
  DropList(HWND window, const CREATESTRUCTA&) : Control(window), owner_(t_dropping) {
    t_dropping = nullptr;
    if (owner_) highlighted_ = owner_->items().selection();
  }

  // After Close has called Detach there is no owner to tell; otherwise the combo box learns here
  // that its popup is gone.
  void Destroyed() override {
    Control::Destroyed();
    if (owner_) owner_->PopupGone();
    owner_ = nullptr;
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE:
        // With nothing selected highlighted_ is -1, and the list opens at its first row.
        view_.top = Layout().TopShowing(std::max(0, highlighted_), count());
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT r = client();
        if (!PtInRect(&r, p)) {
          Finish(-1);
          return 0;
        }
        ListView v = Layout();
        if (int bar = ScrollBarHit(v, p, count())) {
          // A hit of 1 or -1 scrolls one row. Larger values scroll by pages: 2 with 8 visible rows
          // gives 2/2*8 = 8 rows.
          Scroll(bar == -1 || bar == 1 ? bar : bar / 2 * v.visibleRows());
          return 0;
        }
        pressed_ = true;
        Highlight(v.ItemAt(p, count(), false));
        return 0;
      }
      case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int index = Layout().ItemAt(p, count(), false);
        if (index >= 0) Highlight(index);
        return 0;
      }
      case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A press on the combo box's field can be dragged into the list: WM_MOUSEMOVE highlights
        // the row underneath, and the release on that row chooses it although pressed_ is false.
        int index = Layout().ItemAt(p, count(), false);
        // The release of the press that dropped the list keeps it open.
        if (index >= 0 && (pressed_ || index == highlighted_)) Finish(index);
        pressed_ = false;
        return 0;
      }
      case WM_CAPTURECHANGED:
        // The list depends on the mouse capture to notice presses outside it, so losing the
        // capture to another window dismisses it.
        if (!finishing_ && reinterpret_cast<HWND>(lParam) != window()) Finish(-1);
        return 0;
      case WM_MOUSEWHEEL:
        Scroll(static_cast<SHORT>(HIWORD(wParam)) > 0 ? -3 : 3);
        return 0;
    }
    return Answer(message, wParam, lParam);
  }

  int highlighted() const { return highlighted_; }
  // Indexes out of range are ignored, so callers may pass -1 for a point on no row or for the end
  // of an empty list.
  void Highlight(int index) {
    if (index < 0 || index >= count() || index == highlighted_) return;
    highlighted_ = index;
    view_.top = Layout().TopShowing(index, count());
    Redraw();
  }
  // Close calls this before destroying the window, so that the teardown cannot report back to the
  // combo box.
  void Detach() { owner_ = nullptr; }

 private:
  // A detached list counts as empty, which lets late messages run without an owner.
  int count() const { return owner_ ? owner_->items().count() : 0; }

  void Paint(HDC dc) override {
    RECT r = client();
    FillColor(dc, r, COLOR_WINDOW);
    if (owner_) {
      ListView v = Layout();
      PaintList(dc, window(), owner_->items(), v, highlighted_, false, true);
    }
    DrawFrame(dc, r, COLOR_WINDOWFRAME);
  }

  // Works the geometry out afresh from the window's current size and the item count. Of view_
  // itself, top is what the handlers change; the rest is filled in on this copy.
  ListView Layout() const {
    ListView v = view_;
    v.area = client();
    InflateRect(&v.area, -1, -1);
    v.itemHeight = LineHeight(window());
    // An area 100 high with rows of 16 holds 6 full rows, so a seventh item brings the scroll bar.
    // The inner max guards against dividing by zero, the outer one allows at least one row.
    v.scrollBar = count() > std::max(1, (v.area.bottom - v.area.top) / std::max(1, v.itemHeight));
    return v;
  }

  void Scroll(int rows) {
    view_.top = std::clamp(view_.top + rows, 0, Layout().MaxTop(count()));
    Redraw();
  }

  void Finish(int chosen) {
    if (finishing_) return;
    // Set before the owner is called, because closing destroys this window and takes away its
    // capture, which would otherwise come in as a second, dismissing call.
    finishing_ = true;
    if (DropOwner* o = owner_) o->Dropped(chosen);
  }

  DropOwner* owner_;
  ListView view_;
  int highlighted_ = -1;
  bool pressed_ = false;
  bool finishing_ = false;
};

// While the list is dropped the combo box keeps the keyboard focus and moves the list's highlight,
// and the list handles the mouse. Either way the result passes through Close, which sends the
// notifications. Those run the parent's code, which may destroy this window, so alive() is checked
// before going on.
class ComboBox : public Control, public DropOwner {
 public:
  ComboBox(HWND window, const CREATESTRUCTA& cs)
      : Control(window), model_((cs.style & CBS_SORT) != 0), droppedHeight_(cs.cy) {}

  const ListModel& items() const override { return model_; }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (UINT lb = ListMessageOf(message)) {
      LRESULT result = 0;
      HandleItemMessage(model_, lb, wParam, lParam, &result);
      // Messages that merely read or search need no repaint; the others can change what the field
      // or the open list shows.
      if (lb != LB_GETCOUNT && lb != LB_GETCURSEL && lb != LB_GETTEXT && lb != LB_GETTEXTLEN && lb != LB_GETITEMDATA &&
          lb != LB_FINDSTRING && lb != LB_FINDSTRINGEXACT) {
        Redraw();
        if (popup_) InvalidateRect(popup_, nullptr, TRUE);
      }
      return result;
    }
    switch (message) {
      case WM_CREATE:
        FitHeight();
        return 0;
      case WM_SIZE:
        // A new height from outside is taken as the height with the list dropped, and the window
        // shrinks back to the field. With a line height of 13, a resize to 120 stores 120 and
        // returns the window to 21. fitting_ keeps our own shrinking from being stored in the same
        // way.
        if (!fitting_ && HIWORD(lParam) != ClosedHeight()) {
          droppedHeight_ = HIWORD(lParam);
          FitHeight();
        }
        return 0;
      case WM_DESTROY:
        // The window is going away, so the parent gets no closing notifications.
        Close(false, false);
        return 0;
      case WM_GETDLGCODE:
        // While the list is open Enter and Escape must come here to accept or dismiss it, instead
        // of pressing the dialog's default or cancel button.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (popup_ ? DLGC_WANTALLKEYS : 0);
      case WM_SETTEXT:
        freeText_ = FromAnsiText(reinterpret_cast<LPCSTR>(lParam));
        Redraw();
        return TRUE;
      case WM_GETTEXT:
        return CopyOut(Shown(), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
      case WM_GETTEXTLENGTH:
        // Counts the text after conversion to ANSI, which can differ in length from the UTF-16
        // text.
        return static_cast<LRESULT>(ToAnsiText(Shown()).size());
      case CB_SETCURSEL: {
        int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (!model_.Select(index)) return CB_ERR;
        Redraw();
        // Index -1 clears the selection and still returns CB_ERR, as Win32 does. A selection set
        // by message sends no CBN_SELCHANGE.
        return index < 0 ? CB_ERR : index;
      }
      case CB_SELECTSTRING: {
        int found = model_.Find(static_cast<int>(static_cast<INT_PTR>(wParam)),
                                FromAnsiText(reinterpret_cast<LPCSTR>(lParam)), false);
        if (found < 0) return CB_ERR;
        model_.Select(found);
        Redraw();
        return found;
      }
      case CB_SHOWDROPDOWN:
        if (wParam)
          Drop();
        else
          Close(false, true);
        return TRUE;
      case CB_GETDROPPEDSTATE:
        return popup_ ? TRUE : FALSE;
      case CB_GETDROPPEDCONTROLRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = DropRect();
        return CB_OKAY;
      case CB_GETITEMHEIGHT:
        return LineHeight(window());
      case CB_SETITEMHEIGHT:
        return CB_OKAY;
      case CB_LIMITTEXT:
        return TRUE;
      case CB_GETEDITSEL:
        return 0;
      case CB_SETEDITSEL:
        return TRUE;
      case CB_GETTOPINDEX:
        return 0;
      case CB_SETTOPINDEX:
        return CB_OKAY;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (GetFocus() != window()) SetFocus(window());
        // SetFocus runs focus handlers, and one of them may have destroyed the combo box.
        if (!alive()) return 0;
        if (popup_)
          Close(false, true);
        else
          Drop();
        return 0;
      case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
      case WM_SYSKEYDOWN:
        // With the list open, Alt+Up accepts the highlighted item and Alt+Down dismisses the list;
        // with it closed, either one drops it.
        if (wParam == VK_DOWN || wParam == VK_UP) {
          if (popup_)
            Close(wParam == VK_UP, true);
          else
            Drop();
          return 0;
        }
        break;
      case WM_CHAR:
        TypeAhead(static_cast<UINT>(wParam));
        return 0;
      case WM_MOUSEWHEEL:
        if (!popup_) Step(static_cast<SHORT>(HIWORD(wParam)) > 0 ? -1 : 1);
        return 0;
      case WM_KILLFOCUS:
        // Closes the list before the focus change is passed on, so the parent hears CBN_CLOSEUP
        // before CBN_KILLFOCUS.
        Close(false, true);
        if (!alive()) return 0;
        break;  // and on as every focus change
      case WM_ENABLE:
        if (!wParam) Close(false, true);
        break;  // and redrawn
    }
    return Answer(message, wParam, lParam);
  }

  void Dropped(int chosen) override { Close(chosen >= 0, true, chosen); }

  // Close detaches the list first, so this runs when the popup was destroyed some other way. The
  // window handle and the object are both dropped, and the next Drop starts anew.
  void PopupGone() override {
    popup_ = nullptr;
    list_.reset();
    if (alive()) Redraw();
  }

 private:
  // For a line of 13 the field is 21 high. The bevel takes 2 at the top and bottom and the text
  // area another 1, leaving 15 for the line.
  int ClosedHeight() const { return LineHeight(window()) + 8; }

  void FitHeight() {
    RECT r;
    GetWindowRect(window(), &r);
    if (r.bottom - r.top == ClosedHeight()) return;
    // SetWindowPos sends WM_SIZE before it returns, so the flag has to cover the whole call.
    fitting_ = true;
    SetWindowPos(window(), nullptr, 0, 0, r.right - r.left, ClosedHeight(), SWP_NOMOVE | SWP_NOZORDER);
    fitting_ = false;
  }

  // An item's text takes precedence over text from WM_SETTEXT, which is kept and shows again once
  // the selection is cleared.
  std::u16string Shown() const { return model_.selection() >= 0 ? model_.text(model_.selection()) : freeText_; }

  // The dropped list's place on the screen: below the field, as tall as the
  // items need within the height the control was made with.
  RECT DropRect() const {
    RECT r;
    GetWindowRect(window(), &r);
    int rows = std::max(1, model_.count());
    int want = rows * LineHeight(window()) + 2;
    int room = std::max(LineHeight(window()) + 2, droppedHeight_ - ClosedHeight());
    // With a line height of 13 and a dropped height of 120, 4 items want 4*13+2 = 54 and get it;
    // 20 items want 262 and are held to 120-21 = 99, with a scroll bar. The 2 is the list's frame,
    // and an empty list still has one row.
    return {r.left, r.bottom, r.right, r.bottom + std::min(want, room)};
  }

  void Drop() {
    if (popup_ || !enabled()) return;
    // Sent before the list is measured, so that the parent can fill in the items at this point.
    // Its handler may also destroy the combo box or drop the list itself, hence the second check.
    Command(CBN_DROPDOWN);
    if (!alive() || popup_) return;
    RECT d = DropRect();
    HWND top = GetAncestor(window(), GA_ROOT);
    t_dropping = this;
    popup_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "ComboLBox", "", WS_POPUP, d.left,
                             d.top, d.right - d.left, d.bottom - d.top, top, nullptr, nullptr, nullptr);
    // Cleared here as well, in case creation failed before a DropList could take it.
    t_dropping = nullptr;
    if (!popup_) return;
    auto* holder = reinterpret_cast<Holder*>(GetWindowLongPtrA(popup_, 0));
    // The cast relies on "ComboLBox" being registered with the DropList procedure. Sharing
    // ownership keeps the object valid for as long as list_ refers to it.
    list_ = std::static_pointer_cast<DropList>(holder->object);
    ShowWindow(popup_, SW_SHOWNOACTIVATE);
    // From here on presses anywhere in this thread's windows reach the list first, which is how it
    // sees those outside itself. Showing it without activation leaves the focus with the combo
    // box.
    SetCapture(popup_);
    Redraw();
  }

  // Closes the list; `choose` takes its highlighted item (or `chosen`).
  void Close(bool choose, bool notify, int chosen = -1) {
    if (!popup_) return;
    HWND popup = popup_;
    int highlighted = list_ ? list_->highlighted() : -1;
    if (list_) list_->Detach();
    // Forgotten before DestroyWindow, so a Close called from within the teardown finds nothing
    // open and returns.
    popup_ = nullptr;
    list_.reset();
    if (chosen < 0 && choose) chosen = highlighted;
    DestroyWindow(popup);
    if (!alive()) return;
    Redraw();
    if (!notify) return;
    // Choosing the item that was already selected closes the list with CBN_SELENDOK but sends no
    // CBN_SELCHANGE.
    bool changed = choose && chosen >= 0 && chosen != model_.selection();
    Command(choose ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!alive()) return;
    Command(CBN_CLOSEUP);
    if (!alive() || !changed) return;
    // The selection changes after CBN_CLOSEUP: going from item 2 to item 5, a parent that asks
    // during CBN_CLOSEUP still gets 2, and during CBN_SELCHANGE gets 5.
    model_.Select(chosen);
    Redraw();
    Command(CBN_SELCHANGE);
  }

  // A user's change of the selection by one step (or to an index).
  void Choose(int index) {
    // Also covers Home and End in an empty list, where the index is 0 or -1, and a step that stays
    // at either end.
    if (index < 0 || index >= model_.count() || index == model_.selection()) return;
    model_.Select(index);
    Redraw();
    Command(CBN_SELCHANGE);
  }

  void Step(int by) {
    int n = model_.count();
    if (n == 0) return;
    int cur = model_.selection();
    // With nothing selected a step in either direction picks the first item. Page Down from item 5
    // of 12 asks for 15 and stops at 11.
    Choose(cur < 0 ? 0 : std::clamp(cur + by, 0, n - 1));
  }

  void KeyDown(UINT key) {
    int n = model_.count();
    if (popup_ && list_) {
      // Keys move the highlight here and leave the selection alone, so Escape can dismiss the list
      // without a change. With no highlight h is -1, and both Up and Down go to item 0.
      int h = list_->highlighted();
      switch (key) {
        case VK_UP:
          list_->Highlight(std::max(0, h - 1));
          return;
        case VK_DOWN:
          list_->Highlight(std::min(n - 1, h + 1));
          return;
        case VK_HOME:
          list_->Highlight(0);
          return;
        case VK_END:
          list_->Highlight(n - 1);
          return;
        case VK_RETURN:
          Close(true, true);
          return;
        case VK_ESCAPE:
          Close(false, true);
          return;
        case VK_F4:
          Close(true, true);
          return;
      }
      return;
    }
    switch (key) {
      case VK_UP:
      case VK_LEFT:
        Step(-1);
        break;
      case VK_DOWN:
      case VK_RIGHT:
        Step(1);
        break;
      case VK_PRIOR:
        Step(-10);
        break;
      case VK_NEXT:
        Step(10);
        break;
      case VK_HOME:
        Choose(0);
        break;
      case VK_END:
        Choose(n - 1);
        break;
      case VK_F4:
        Drop();
        break;
    }
  }

  void TypeAhead(UINT code) {
    // Enter, Escape and Backspace also arrive as WM_CHAR; they are control codes and must not
    // start a search.
    if (code < 0x20) return;
    char16_t c = code < 0x100 ? CharFromAnsi(static_cast<unsigned char>(code)) : static_cast<char16_t>(code);
    int found = model_.Find(model_.selection(), std::u16string(1, c), false);
    if (found < 0) return;
    // In an open list the match is just highlighted; in a closed one it is selected at once and
    // the parent is told.
    if (popup_ && list_)
      list_->Highlight(found);
    else
      Choose(found);
  }

  void FocusChanged(bool gained) override { Command(gained ? CBN_SETFOCUS : CBN_KILLFOCUS); }

  void Paint(HDC dc) override {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    DrawBevel(dc, r, Edge::kSunken);
    RECT field = r;
    InflateRect(&field, -2, -2);
    FillColor(dc, field, enabled() ? COLOR_WINDOW : COLOR_3DFACE);
    int button = GetSystemMetrics(SM_CXVSCROLL);
    RECT arrow{field.right - button, field.top, field.right, field.bottom};
    FillColor(dc, arrow, COLOR_3DFACE);
    DrawBevel(dc, arrow, popup_ ? Edge::kPressed : Edge::kRaised);
    int shift = popup_ ? 1 : 0;
    DrawDownArrow(dc, (arrow.left + arrow.right) / 2 + shift, (arrow.top + arrow.bottom) / 2 + shift, 3,
                  GetSysColor(enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT text{field.left + 1, field.top + 1, arrow.left - 1, field.bottom - 1};
    // While the list is open the highlight belongs to it, so the field goes back to plain colours.
    bool highlight = focused() && !popup_;
    if (highlight) FillColor(dc, text, COLOR_HIGHLIGHT);
    RECT label = text;
    label.left += 2;
    COLORREF color = GetSysColor(!enabled() ? COLOR_GRAYTEXT : highlight ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // DT_NOPREFIX shows an ampersand in an item as it is. The label is passed as enabled because
    // the chosen colour is already grey for a disabled combo box.
    DrawLabel(dc, window(), Shown(), label, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true, color);
    if (highlight) DrawDottedFocus(dc, text);
  }

  ListModel model_;
  std::u16string freeText_;
  // The full height asked for at creation or by a later resize; the window itself stays at
  // ClosedHeight, and DropRect takes the list's room from this value.
  int droppedHeight_;
  bool fitting_ = false;
  HWND popup_ = nullptr;
  std::shared_ptr<DropList> list_;
};

}  // namespace

WNDPROC ComboBoxProc() { return ControlProc<ComboBox>; }
WNDPROC ComboListProc() { return ControlProc<DropList>; }

}  // namespace zelq::controls
