// The button control: push buttons, check boxes, radio buttons, group boxes.
#include <vector>

#include "controls_internal.h"

namespace zelq::controls {
namespace {

// A button keeps its look and check state in one object and turns mouse, keyboard and BM_ messages
// into changes of that state. The user's routes, a mouse release, the space bar or an arrow key,
// and the BM_CLICK message all end in Click, which updates an auto button and then tells the
// parent. State changes go through SetPushed and SetCheck, which repaint when something really
// changed. Radio buttons find and clear each other by window messages, so a group needs no shared
// object. The dialog helpers at the end use the same messages.
bool IsRadio(UINT type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsCheck(UINT type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
// Reads the style of any window, but the bits mean a button type only for a button; ask IsButton
// first when the window may be something else.
UINT TypeOf(HWND window) { return static_cast<UINT>(GetWindowLongPtrA(window, GWL_STYLE)) & BS_TYPEMASK; }

// Asks a window whether it is one of our buttons; a subclassed button passes
// the question on to us.
constexpr UINT kIsButton = 0x00FE;
constexpr LRESULT kButtonAnswer = 0x42544E;
// Sends synchronously, so the answer comes from the window's own procedure. A null window counts
// as no button.
bool IsButton(HWND window) { return window && SendMessageA(window, kIsButton, 0, 0) == kButtonAnswer; }

// The radio buttons of `button`'s group: from the previous WS_GROUP sibling
// (or the first) up to the next one, in z-order.
std::vector<HWND> RadioGroup(HWND button) {
  std::vector<HWND> siblings;
  HWND p = GetParent(button);
  for (HWND c = p ? GetWindow(p, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  size_t at = 0;
  while (at < siblings.size() && siblings[at] != button) ++at;
  // A button without a parent has no sibling list and forms a group of its own.
  if (at == siblings.size()) return {button};
  size_t first = at;
  while (first > 0 && !(GetWindowLongPtrA(siblings[first], GWL_STYLE) & WS_GROUP)) --first;
  std::vector<HWND> group;
  for (size_t i = first; i < siblings.size(); ++i) {
    // The first window may carry WS_GROUP itself, since that is what opened the group; a later one
    // with the style starts the next group.
    if (i > first && (GetWindowLongPtrA(siblings[i], GWL_STYLE) & WS_GROUP)) break;
    // IsButton has to come first: in a static or edit control the same low style bits mean other
    // things and could pass for a radio type.
    if (IsButton(siblings[i]) && IsRadio(TypeOf(siblings[i]))) group.push_back(siblings[i]);
  }
  return group;
}

// pushed_ is the pressed look, while tracking_ and spaceDown_ record whether the mouse or the
// space bar is holding it. A release clicks if its own hold is still on and the button still looks
// pressed.
class Button : public Control {
 public:
  Button(HWND window, const CREATESTRUCTA&) : Control(window) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kIsButton:
        return kButtonAnswer;
      // The dialog manager uses these codes to find the default button and to treat radio buttons
      // as a group; a group box answers as static text.
      case WM_GETDLGCODE:
        switch (type()) {
          case BS_GROUPBOX:
            return DLGC_STATIC;
          case BS_PUSHBUTTON:
          case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
          case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
          case BS_RADIOBUTTON:
          case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        }
        return DLGC_BUTTON;
      case WM_SETTEXT: {
        // The default handling stores the new text first, so the repaint reads the new label.
        LRESULT r = Default(message, wParam, lParam);
        Redraw();
        return r;
      }
      case WM_LBUTTONDBLCLK:
        // A button that reports double clicks starts no press here, so the release that follows
        // finds tracking_ false and does nothing. For the others the second press of a quick pair
        // counts as an ordinary press, so fast clicking loses none.
        if ((style() & BS_NOTIFY) || IsRadio(type())) {
          Command(BN_DOUBLECLICKED);
          return 0;
        }
        [[fallthrough]];
      case WM_LBUTTONDOWN:
        if (type() == BS_GROUPBOX) return 0;
        // Capture keeps the moves and the release coming here after the mouse has left the button.
        SetCapture(window());
        if (GetFocus() != window()) SetFocus(window());
        tracking_ = true;
        SetPushed(true);
        return 0;
      case WM_MOUSEMOVE:
        if (tracking_) {
          POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          RECT r = client();
          // Dragging off the button raises it and dragging back presses it again; releasing
          // outside therefore gives no click.
          SetPushed(PtInRect(&r, p) != FALSE);
        }
        return 0;
      case WM_LBUTTONUP:
        if (!tracking_) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. With tracking_
        // still set, that case would reset pushed_ and the click would be lost.
        tracking_ = false;
        ReleaseCapture();
        if (pushed_) {
          SetPushed(false);
          Click();
        }
        return 0;
      // Another window took the mouse during a press: the button comes up without a click.
      case WM_CAPTURECHANGED:
        if (tracking_) {
          tracking_ = false;
          SetPushed(false);
        }
        return 0;
      case WM_KEYDOWN:
        return KeyDown(static_cast<UINT>(wParam), lParam);
      case WM_KEYUP:
        // The click comes on release, and only if the press began here; a space bar pressed in
        // another window and released in this one does nothing.
        if (wParam == VK_SPACE && spaceDown_) {
          spaceDown_ = false;
          if (pushed_) {
            SetPushed(false);
            Click();
          }
        }
        return 0;
      case WM_CHAR:
        return 0;
      case WM_KILLFOCUS:
        // Losing the focus with the space bar down cancels the press, because the key release will
        // go to another window.
        if (spaceDown_) {
          spaceDown_ = false;
          SetPushed(false);
        }
        break;  // and on as every focus change
      case BM_GETCHECK:
        // BM_SETSTYLE can change the type while check_ keeps its value, so types without a check
        // mark answer unchecked whatever is stored.
        return IsCheck(type()) || IsRadio(type()) ? check_ : BST_UNCHECKED;
      case BM_SETCHECK:
        SetCheck(static_cast<UINT>(wParam));
        return 0;
      case BM_GETSTATE:
        return (IsCheck(type()) || IsRadio(type()) ? check_ : 0) | (pushed_ ? BST_PUSHED : 0) |
               (focused() ? BST_FOCUS : 0);
      case BM_SETSTATE:
        // Changes the look alone; the parent gets no notification.
        SetPushed(wParam != 0);
        return 0;
      case BM_SETSTYLE: {
        // Replaces the low 16 bits, which hold the button styles, and keeps the high word with the
        // general window styles such as WS_VISIBLE and WS_GROUP.
        DWORD s = (style() & ~static_cast<DWORD>(0xFFFF)) | static_cast<DWORD>(LOWORD(wParam));
        SetWindowLongPtrA(window(), GWL_STYLE, static_cast<LONG_PTR>(s));
        if (LOWORD(lParam)) Redraw();
        return 0;
      }
      case BM_CLICK:
        // Clicks without showing a press. The arrow keys use this message to choose the radio
        // button they reach.
        if (enabled()) Click();
        return 0;
      case BM_SETIMAGE: {
        // The caller gets the previous handle back and stays its owner; the button does not delete
        // pictures. Other image types change nothing and return null.
        HANDLE old = wParam == IMAGE_BITMAP ? static_cast<HANDLE>(bitmap_)
                     : wParam == IMAGE_ICON ? static_cast<HANDLE>(icon_)
                                            : nullptr;
        if (wParam == IMAGE_BITMAP) bitmap_ = reinterpret_cast<HBITMAP>(lParam);
        if (wParam == IMAGE_ICON) icon_ = reinterpret_cast<HICON>(lParam);
        Redraw();
        return reinterpret_cast<LRESULT>(old);
      }
      case BM_GETIMAGE:
        return wParam == IMAGE_BITMAP ? reinterpret_cast<LRESULT>(bitmap_)
               : wParam == IMAGE_ICON ? reinterpret_cast<LRESULT>(icon_)
                                      : 0;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  UINT type() const { return style() & BS_TYPEMASK; }

  LRESULT KeyDown(UINT key, LPARAM lParam) {
    if (key == VK_SPACE) {
      // Bit 30 is set when the key was already down, so auto-repeat does not start a second press.
      if (!(lParam & (1 << 30)) && type() != BS_GROUPBOX) {
        spaceDown_ = true;
        SetPushed(true);
      }
      return 0;
    }
    if (IsRadio(type()) && (key == VK_DOWN || key == VK_RIGHT || key == VK_UP || key == VK_LEFT)) {
      // Arrows move within the group and choose the button they reach.
      std::vector<HWND> group = RadioGroup(window());
      size_t n = group.size(), at = 0;
      while (at < n && group[at] != window()) ++at;
      bool forward = key == VK_DOWN || key == VK_RIGHT;
      for (size_t k = 1; k < n; ++k) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero. In a
        // group of 4 at index 1, Up tries (1+4-1)%4 = 0, then 3, then 2. Since k stays below n,
        // the search ends before it returns to this button.
        HWND next = group[(forward ? at + k : at + n - k) % n];
        if (!IsWindowEnabled(next) || !IsWindowVisible(next)) continue;
        SetFocus(next);
        // Goes through the target's own BM_CLICK, so its group is cleared and its parent notified
        // just as for a mouse click.
        SendMessageA(next, BM_CLICK, 0, 0);
        break;
      }
    }
    return 0;
  }

  // Repeated calls with the same value, as during a mouse drag, cause no repaint.
  void SetPushed(bool pushed) {
    if (pushed_ == pushed) return;
    pushed_ = pushed;
    Redraw();
  }

  // Keeps check_ between 0 and 2. The indeterminate state becomes checked on a two-state button,
  // and any larger value such as 7 becomes checked too. Push buttons and group boxes ignore the
  // call. The parent is not told; that is left to Click.
  void SetCheck(UINT check) {
    UINT t = type();
    if (!IsCheck(t) && !IsRadio(t)) return;
    if (check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) check = BST_CHECKED;
    if (check > BST_INDETERMINATE) check = BST_CHECKED;
    if (check_ == check) return;
    check_ = check;
    Redraw();
  }

  // What a click does: an auto button changes first, then the parent hears BN_CLICKED.
  void Click() {
    switch (type()) {
      case BS_AUTOCHECKBOX:
        SetCheck(check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
      case BS_AUTO3STATE:
        // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0.
        SetCheck((check_ + 1) % 3);
        break;
      case BS_AUTORADIOBUTTON:
        // The others are cleared before this one is set, and before the parent hears of it, so a
        // handler of BN_CLICKED sees one automatic radio button checked. Plain BS_RADIOBUTTON
        // members are left to the program.
        for (HWND other : RadioGroup(window()))
          if (other != window() && TypeOf(other) == BS_AUTORADIOBUTTON) SendMessageA(other, BM_SETCHECK, 0, 0);
        SetCheck(BST_CHECKED);
        break;
    }
    // Last, because the parent's handler can read the new state or even destroy the button.
    Command(BN_CLICKED);
  }

  void FocusChanged(bool gained) override {
    if (style() & BS_NOTIFY) Command(gained ? BN_SETFOCUS : BN_KILLFOCUS);
  }

  // A check box or radio button with BS_PUSHLIKE is drawn as a push button that stays down while
  // checked.
  void Paint(HDC dc) override {
    UINT t = type();
    if (t == BS_GROUPBOX)
      PaintGroup(dc);
    else if ((IsCheck(t) || IsRadio(t)) && !(style() & BS_PUSHLIKE))
      PaintCheck(dc, IsRadio(t));
    else
      PaintPush(dc);
  }

  // Labels longer than 511 characters are cut, as the buffer also holds the terminating null.
  std::u16string Text() const {
    char16_t buffer[512];
    int n = GetWindowTextW(window(), buffer, 512);
    return std::u16string(buffer, static_cast<size_t>(n));
  }

  UINT LabelFormat(UINT horizontalDefault) const {
    DWORD s = style();
    UINT f = (s & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask. With neither bit set
    // the caller's default applies: centred on push buttons, left beside a check box.
    switch (s & BS_CENTER) {
      case BS_LEFT:
        f |= DT_LEFT;
        break;
      case BS_RIGHT:
        f |= DT_RIGHT;
        break;
      case BS_CENTER:
        f |= DT_CENTER;
        break;
      default:
        f |= horizontalDefault;
    }
    return f;
  }

  // Multi-line text is centred vertically by hand.
  RECT CentredText(HDC dc, RECT r, const std::u16string& text, UINT format) const {
    if (!(format & DT_WORDBREAK)) return r;
    RECT calc = r;
    HGDIOBJ old = SelectObject(dc, FontOf(window()));
    // DT_CALCRECT draws nothing and sets the bottom of calc to the wrapped height. Text 26 high in
    // a space of 40 starts 7 lower; text taller than the space starts at its top.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
    SelectObject(dc, old);
    int h = calc.bottom - calc.top;
    if (h < r.bottom - r.top) r.top += (r.bottom - r.top - h) / 2;
    return r;
  }

  void PaintPush(HDC dc) {
    RECT r = client();
    ParentBrush(window(), dc, WM_CTLCOLORBTN);
    FillColor(dc, r, COLOR_3DFACE);
    bool down = pushed_ || ((style() & BS_PUSHLIKE) && check_ == BST_CHECKED);
    RECT face = r;
    if (type() == BS_DEFPUSHBUTTON) {
      // The default button gives its outermost pixel to a dark frame, and everything else moves in
      // by one.
      DrawFrame(dc, face, COLOR_WINDOWFRAME);
      InflateRect(&face, -1, -1);
    }
    DrawBevel(dc, face, down ? Edge::kPressed : Edge::kRaised);
    // The label has all inside the bevel in height: a button of one line
    // of text in a small template keeps it whole.
    RECT content = face;
    InflateRect(&content, -3, -2);
    if (down) OffsetRect(&content, 1, 1);
    if ((style() & BS_BITMAP) && bitmap_) {
      SIZE s = PictureSize(bitmap_);
      DrawPicture(dc, bitmap_, content.left + (content.right - content.left - s.cx) / 2,
                  content.top + (content.bottom - content.top - s.cy) / 2);
    } else {
      std::u16string text = Text();
      UINT format = LabelFormat(DT_CENTER);
      DrawLabel(dc, window(), text, CentredText(dc, content, text, format), format, enabled());
    }
    if (focused()) {
      RECT f = face;
      InflateRect(&f, -3, -3);
      DrawDottedFocus(dc, f);
    }
  }

  void PaintCheck(HDC dc, bool radio) {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    // Read after ParentBrush, so that a text colour the parent put into the DC reaches the label.
    COLORREF textColor = GetTextColor(dc);
    const int box = 13;
    bool boxRight = (style() & BS_LEFTTEXT) != 0;
    // In a client area 20 high the 13-pixel box starts at 3 and ends at 16.
    int top = r.top + ((r.bottom - r.top) - box) / 2;
    RECT b{boxRight ? r.right - box : r.left, top, boxRight ? r.right : r.left + box, top + box};
    bool field = enabled() && !pushed_;
    if (radio) {
      HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
      HBRUSH fill = GetSysColorBrush(field ? COLOR_WINDOW : COLOR_3DFACE);
      HGDIOBJ oldPen = SelectObject(dc, dark), oldBrush = SelectObject(dc, fill);
      Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1);
      if (check_ == BST_CHECKED) {
        HBRUSH dot = GetSysColorBrush(enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
        SelectObject(dc, none);
        SelectObject(dc, dot);
        Ellipse(dc, b.left + 4, b.top + 4, b.right - 4, b.bottom - 4);
      }
      // The original pen goes back before the created one is deleted, since a pen must not be
      // deleted while selected. The system brushes and the stock pen are not ours to delete.
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(dark);
    } else {
      DrawBevel(dc, b, Edge::kSunken);
      RECT in = b;
      InflateRect(&in, -2, -2);
      FillColor(dc, in, field && check_ != BST_INDETERMINATE ? COLOR_WINDOW : COLOR_3DFACE);
      if (check_ != BST_UNCHECKED)
        DrawCheckMark(dc, in, GetSysColor(enabled() && check_ == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    RECT label = r;
    if (boxRight)
      label.right -= box + 4;
    else
      label.left += box + 4;
    std::u16string text = Text();
    UINT format = LabelFormat(DT_LEFT);
    RECT placed = CentredText(dc, label, text, format);
    DrawLabel(dc, window(), text, placed, format, enabled(), textColor);
    if (focused() && !text.empty()) {
      RECT calc = placed;
      HGDIOBJ old = SelectObject(dc, FontOf(window()));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
      SelectObject(dc, old);
      // Single-line text is measured at the top of the rectangle but drawn centred, so the focus
      // frame is moved to match: text 13 high in a label 20 high gives 3 to 16. Multi-line text
      // was already placed by CentredText.
      if (!(format & DT_WORDBREAK)) {
        int h = calc.bottom - calc.top;
        calc.top = label.top + ((label.bottom - label.top) - h) / 2;
        calc.bottom = calc.top + h;
      }
      InflateRect(&calc, 1, 1);
      DrawDottedFocus(dc, calc);
    }
  }

  void PaintGroup(HDC dc) {
    RECT r = client();
    FillBrush(dc, r, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    COLORREF textColor = GetTextColor(dc);
    std::u16string text = Text();
    int h = LineHeight(window());
    // The frame's top edge runs through the middle of the caption line: with a line height of 13
    // it lies 6 below the top.
    RECT frame{r.left, r.top + h / 2, r.right, r.bottom};
    DrawBevel(dc, frame, Edge::kEtched);
    if (text.empty()) return;
    int w = TextWidth(window(), text);
    RECT label{r.left + 8, r.top, r.left + 8 + w + 4, r.top + h};
    // Paints the background over the frame line to leave a gap for the caption. A caption 40 wide
    // clears 8 to 52, and the text starts at 10.
    FillBrush(dc, label, ParentBrush(window(), dc, WM_CTLCOLORSTATIC));
    label.left += 2;
    DrawLabel(dc, window(), text, label, DT_LEFT | DT_SINGLELINE, enabled(), textColor);
  }

  UINT check_ = BST_UNCHECKED;
  bool pushed_ = false;
  bool tracking_ = false;
  bool spaceDown_ = false;
  HBITMAP bitmap_ = nullptr;
  HICON icon_ = nullptr;
};

}  // namespace

WNDPROC ButtonProc() { return ControlProc<Button>; }

}  // namespace zelq::controls

// Sets the state without a BN_CLICKED; FALSE means the dialog has no such control.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return FALSE;
  SendMessageA(b, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b ? static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)) : 0;
}

// Ids without a control are skipped. If `check` lies outside the range, all buttons in it end up
// unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND b = GetDlgItem(dialog, id)) SendMessageA(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}
