// The edit control, single-line: typing with a limit, a caret and a
// selection, scrolling to keep the caret in view, one level of undo.
#include <algorithm>
#include <vector>

#include "controls_internal.h"
#include "zelq/ansi.h"

namespace zelq::controls {
namespace {

// Runs a single-line edit field as a UTF-16 string with three indexes into it: anchor, caret and
// first visible character. Handle turns messages into caret moves or edits; typing, deleting and
// EM_REPLACESEL meet in Replace, which saves the undo state, changes the text, scrolls and reports
// through Changed. Painting and hit testing share Offsets and Origin, so a click lands on the
// character drawn there. The caret and anchor must fit the new text before anything is measured,
// because they index the offsets. Notifications can destroy the window, hence the alive() checks
// after them.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kMostLimit = 0x7FFFFFFE;
constexpr int kMargin = 2;

// Only space and tab separate words, so punctuation belongs to the word it touches: "a,b c" holds
// two words.
bool WordChar(char16_t c) { return c != u' ' && c != u'\t'; }

class Edit : public Control {
 public:
  // The initial text is stored directly, with no limit applied and no notification sent.
  Edit(HWND window, const CREATESTRUCTA& cs) : Control(window), text_(FromAnsiText(cs.lpszName)) {
    if (cs.style & ES_PASSWORD) password_ = u'*';
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      case WM_SETTEXT:
        SetText(FromAnsiText(reinterpret_cast<LPCSTR>(lParam)));
        return TRUE;
      case WM_GETTEXT:
        return CopyOut(text_, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
      case WM_GETTEXTLENGTH:
        // The length is in code page bytes without the terminator, matching what WM_GETTEXT
        // copies.
        return static_cast<LRESULT>(ToAnsiText(text_).size());
      case WM_CHAR:
        Char(static_cast<UINT>(wParam));
        return 0;
      case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
        MouseDown(GET_X_LPARAM(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
      case WM_LBUTTONDBLCLK:
        SelectWordAt(HitIndex(GET_X_LPARAM(lParam)));
        return 0;
      case WM_MOUSEMOVE:
        if (tracking_) MoveCaret(HitIndex(GET_X_LPARAM(lParam)), true);
        return 0;
      case WM_LBUTTONUP:
        if (tracking_) {
          // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED to this window before it
          // returns.
          tracking_ = false;
          ReleaseCapture();
        }
        return 0;
      case WM_CAPTURECHANGED:
        tracking_ = false;
        return 0;
      case WM_SIZE:
        ScrollToCaret();
        return 0;
      case WM_CLEAR:
      case WM_CUT:
        if (!ReadOnly()) Replace(u"", false);
        return 0;
      case WM_COPY:
      case WM_PASTE:
        return 0;
      case WM_UNDO:
      case EM_UNDO:
        return Undo();
      case EM_GETSEL: {
        DWORD start = static_cast<DWORD>(SelStart()), end = static_cast<DWORD>(SelEnd());
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // The return value has 16 bits for each end, so larger positions are capped at 0xFFFF; the
        // pointers receive the full values.
        return static_cast<LRESULT>(MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF)));
      }
      case EM_SETSEL:
        SetSel(static_cast<int>(static_cast<INT_PTR>(wParam)), static_cast<int>(lParam));
        return 0;
      case EM_REPLACESEL:
        // This path does not ask ReadOnly(), so a program can still change a read-only field; the
        // length limit does apply.
        Replace(FromAnsiText(reinterpret_cast<LPCSTR>(lParam)), true);
        return 0;
      case EM_SCROLLCARET:
        ScrollToCaret();
        Redraw();
        return TRUE;
      case EM_LIMITTEXT:
        // Zero raises the limit to its maximum. The limit affects later typing and EM_REPLACESEL
        // only; text already present is not cut, and WM_SETTEXT ignores it.
        limit_ = wParam == 0 ? kMostLimit : static_cast<size_t>(wParam);
        return 0;
      case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(limit_);
      case EM_GETMODIFY:
        return modified_ ? TRUE : FALSE;
      case EM_SETMODIFY:
        modified_ = wParam != 0;
        return 0;
      case EM_SETREADONLY: {
        // The flag lives in the window style alone, where ReadOnly() looks it up each time.
        DWORD s = wParam ? (style() | ES_READONLY) : (style() & ~static_cast<DWORD>(ES_READONLY));
        SetWindowLongPtrA(window(), GWL_STYLE, static_cast<LONG_PTR>(s));
        Redraw();
        return TRUE;
      }
      case EM_SETPASSWORDCHAR:
        password_ = static_cast<char16_t>(CharFromAnsi(static_cast<unsigned char>(wParam)));
        // Zero turns masking off, whatever the conversion made of it.
        if (!wParam) password_ = 0;
        Redraw();
        return 0;
      case EM_GETPASSWORDCHAR:
        return password_ ? AnsiFromChar(password_) : 0;
      case EM_GETLINECOUNT:
        return 1;
      case EM_LINELENGTH:
        return static_cast<LRESULT>(text_.size());
      case EM_CANUNDO:
        return hasUndo_ ? TRUE : FALSE;
      case EM_EMPTYUNDOBUFFER:
        hasUndo_ = false;
        return 0;
      case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = TextArea();
        return 0;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  bool ReadOnly() const { return (style() & ES_READONLY) != 0; }
  size_t SelStart() const { return std::min(anchor_, caret_); }
  size_t SelEnd() const { return std::max(anchor_, caret_); }

  RECT TextArea() const {
    RECT r = client();
    InflateRect(&r, -kMargin, 0);
    return r;
  }

  // One mask character stands for each UTF-16 unit, so indexes into text_ also fit the masked
  // string.
  std::u16string Shown() const { return password_ ? std::u16string(text_.size(), password_) : text_; }

  // x of each character boundary, relative to the text's start.
  std::vector<int> Offsets() const {
    std::u16string shown = Shown();
    std::vector<int> x(shown.size() + 1, 0);
    // Whole prefixes are measured, so the positions match text drawn in one run. "abc" gives four
    // entries, from x[0] = 0 to x[3], the full width. This costs one measurement per character on
    // every call.
    for (size_t i = 1; i <= shown.size(); ++i) x[i] = TextWidth(window(), shown.substr(0, i));
    return x;
  }

  // Answers the client x of index 0, which lies left of the area once scrolled. Alignment counts
  // only while unscrolled text fits: with an area of 2 to 102 and a text 40 wide, centred starts
  // at 32 and right-aligned at 62.
  int Origin(const std::vector<int>& x) const {
    RECT area = TextArea();
    int width = area.right - area.left, used = x.back() - x[scroll_];
    DWORD align = style() & (ES_CENTER | ES_RIGHT);
    if (scroll_ == 0 && used < width) {
      if (align == ES_CENTER) return area.left + (width - used) / 2;
      if (align == ES_RIGHT) return area.right - used;
    }
    return area.left - x[scroll_];
  }

  // Finds the nearest character boundary by splitting each character in the middle. With origin 2
  // and offsets 0, 8, 16 the splits are at 6 and 14, so x = 5 gives 0, x = 10 gives 1 and x = 20
  // gives 2.
  size_t HitIndex(int clientX) const {
    std::vector<int> x = Offsets();
    int origin = Origin(x);
    for (size_t i = 0; i + 1 < x.size(); ++i)
      if (clientX < origin + (x[i] + x[i + 1]) / 2) return i;
    return text_.size();
  }

  void ScrollToCaret() {
    if (!alive()) return;
    // The text may have become shorter, and x[scroll_] below needs an index within it.
    scroll_ = std::min(scroll_, text_.size());
    std::vector<int> x = Offsets();
    RECT area = TextArea();
    int width = std::max<int>(1, area.right - area.left);
    // Leftward the view jumps to the caret; rightward it moves on one character at a time until
    // the caret fits, with one pixel kept for its line. At 8 pixels a character and a width of 50,
    // caret 10 moves scroll_ from 0 to 4, as 80 - 32 = 48 is the first distance within 49.
    if (caret_ < scroll_) scroll_ = caret_;
    while (scroll_ < caret_ && x[caret_] - x[scroll_] > width - 1) ++scroll_;
  }

  void MoveCaret(size_t to, bool extend) {
    to = std::min(to, text_.size());
    // A plain move onto the caret's own position must still go on when there is a selection, in
    // order to drop it.
    if (to == caret_ && (extend || anchor_ == caret_)) return;
    caret_ = to;
    if (!extend) anchor_ = to;
    ScrollToCaret();
    Redraw();
  }

  void SetSel(int start, int end) {
    size_t n = text_.size();
    if (start < 0) {
      // No selection; the caret stays where it is.
      anchor_ = caret_;
    } else {
      // Start becomes the anchor and end the caret, so a start beyond the end is allowed; SelStart
      // and SelEnd put them in order. A negative end means the end of the text: (0, -1) selects
      // everything.
      anchor_ = std::min(static_cast<size_t>(start), n);
      caret_ = end < 0 ? n : std::min(static_cast<size_t>(end), n);
    }
    ScrollToCaret();
    Redraw();
  }

  void SetText(std::u16string text) {
    text_ = std::move(text);
    // The indexes are reset before Changed, since the parent may call back into the control from
    // its notifications.
    anchor_ = caret_ = 0;
    scroll_ = 0;
    modified_ = false;
    hasUndo_ = false;
    Changed();
  }

  // Tells the window system the new text, and the parent that it changed.
  void Changed() {
    std::string a = ToAnsiText(text_);
    // Default goes straight to DefWindowProc, so this WM_SETTEXT does not come back to Handle and
    // SetText.
    Default(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.c_str()));
    Redraw();
    Command(EN_UPDATE);
    // The parent may have destroyed the window while handling EN_UPDATE.
    if (alive()) Command(EN_CHANGE);
  }

  void KeepUndo() {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    hasUndo_ = true;
  }

  LRESULT Undo() {
    if (!hasUndo_ || ReadOnly()) return FALSE;
    // Swapping leaves the undone state in the undo fields and hasUndo_ set, so a second undo
    // restores the edit.
    std::swap(text_, undoText_);
    std::swap(anchor_, undoAnchor_);
    std::swap(caret_, undoCaret_);
    modified_ = true;
    ScrollToCaret();
    Changed();
    return TRUE;
  }

  // Replaces the selection as typing does: within the limit (EN_MAXTEXT when
  // cut), the caret after what went in.
  void Replace(std::u16string with, bool limited) {
    size_t start = SelStart(), end = SelEnd();
    // The selection's own length is free for the new text. With a limit of 10, 8 characters and 3
    // of them selected, 5 are kept, so an insertion of 7 is cut to 5 and EN_MAXTEXT follows.
    size_t kept = text_.size() - (end - start);
    bool cut = false;
    if (limited && kept + with.size() > limit_) {
      with.resize(kept >= limit_ ? 0 : limit_ - kept);
      cut = true;
    }
    // With nothing to remove or insert, the undo state and the modified flag stay as they were,
    // and only a refused insertion is reported.
    if (with.empty() && start == end) {
      if (cut) Command(EN_MAXTEXT);
      return;
    }
    // Must run before the text and indexes change, as it copies their present values.
    KeepUndo();
    text_.replace(start, end - start, with);
    anchor_ = caret_ = start + with.size();
    modified_ = true;
    ScrollToCaret();
    Changed();
    if (cut && alive()) Command(EN_MAXTEXT);
  }

  char16_t Typed(UINT code) const {
    // An ANSI window's characters are code page bytes.
    char16_t c = code < 0x100 ? CharFromAnsi(static_cast<unsigned char>(code)) : static_cast<char16_t>(code);
    // Only the 26 ASCII letters change case, whose two forms lie 32 apart; accented letters pass
    // unchanged.
    if (style() & ES_UPPERCASE) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    if (style() & ES_LOWERCASE) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    return c;
  }

  void Char(UINT code) {
    if (code == 1) {  // Ctrl+A
      SetSel(0, -1);
      return;
    }
    if (code == 8) {
      if (ReadOnly()) return;
      // Backspace without a selection first selects the character before the caret, so Replace
      // needs no delete case of its own. At the start of the text the selection stays empty and
      // Replace returns early.
      if (anchor_ == caret_ && caret_ > 0) anchor_ = caret_ - 1;
      Replace(u"", false);
      return;
    }
    // Other control characters, such as Enter, Tab and Escape, are dropped here and do not enter
    // the text.
    if (code < 0x20 || code == 0x7F) return;
    if (ReadOnly()) return;
    if ((style() & ES_NUMBER) && (code < '0' || code > '9')) return;
    Replace(std::u16string(1, Typed(code)), true);
  }

  // Skips separators first, then the word: in "one two" the caret goes from 7 to 4, then to 0.
  size_t WordLeft(size_t i) const {
    while (i > 0 && !WordChar(text_[i - 1])) --i;
    while (i > 0 && WordChar(text_[i - 1])) --i;
    return i;
  }
  // Skips the word first, then the separators, so it stops at the start of the next word: 0, 4, 7
  // in "one two".
  size_t WordRight(size_t i) const {
    while (i < text_.size() && WordChar(text_[i])) ++i;
    while (i < text_.size() && !WordChar(text_[i])) ++i;
    return i;
  }

  void KeyDown(UINT key) {
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
      case VK_LEFT:
        // Without Shift, an arrow key only collapses a selection to the end it points at: with 2
        // to 5 selected, Left gives 2 and Right gives 5. Otherwise Left checks for 0 itself, as
        // the unsigned index would wrap, while Right relies on MoveCaret to clamp.
        if (!shift && anchor_ != caret_)
          MoveCaret(SelStart(), false);
        else
          MoveCaret(control ? WordLeft(caret_) : caret_ > 0 ? caret_ - 1 : 0, shift);
        break;
      case VK_RIGHT:
        if (!shift && anchor_ != caret_)
          MoveCaret(SelEnd(), false);
        else
          MoveCaret(control ? WordRight(caret_) : caret_ + 1, shift);
        break;
      case VK_HOME:
        MoveCaret(0, shift);
        break;
      case VK_END:
        MoveCaret(text_.size(), shift);
        break;
      case VK_DELETE:
        if (ReadOnly()) break;
        if (anchor_ == caret_ && caret_ < text_.size()) anchor_ = caret_ + 1;
        Replace(u"", false);
        break;
    }
  }

  void MouseDown(int x, bool shift) {
    if (GetFocus() != window()) SetFocus(window());
    // The focus change notifies the parents of both windows involved, and either may have
    // destroyed this one.
    if (!alive()) return;
    MoveCaret(HitIndex(x), shift);
    tracking_ = true;
    SetCapture(window());
  }

  // Grows both ways from a boundary, so a click at the edge of a word still takes it: index 3 in
  // "one two" selects 0 to 3. Between two separators the selection is empty.
  void SelectWordAt(size_t i) {
    size_t start = i, end = i;
    while (start > 0 && WordChar(text_[start - 1])) --start;
    while (end < text_.size() && WordChar(text_[end])) ++end;
    SetSel(static_cast<int>(start), static_cast<int>(end));
  }

  void FocusChanged(bool gained) override { Command(gained ? EN_SETFOCUS : EN_KILLFOCUS); }

  void Paint(HDC dc) override {
    RECT r = client();
    bool active = enabled() && !ReadOnly();
    FillBrush(dc, r, ParentBrush(window(), dc, active ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC));
    // Read only after ParentBrush, because the parent may set the text colour in dc while
    // answering.
    COLORREF textColor = enabled() ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    std::vector<int> x = Offsets();
    int origin = Origin(x);
    int lineHeight = LineHeight(window());
    int top = std::max<int>(0, (r.bottom - r.top - lineHeight) / 2);
    RECT area = TextArea();
    area.top = r.top;
    area.bottom = r.bottom;
    std::u16string shown = Shown();
    HGDIOBJ oldFont = SelectObject(dc, FontOf(window()));
    // The font is selected before the state is saved, so RestoreDC brings back clipping, mode and
    // colours, and the old font is put back separately.
    SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    TextOutW(dc, origin, top, shown.c_str(), static_cast<int>(shown.size()));
    bool showSelection = focused() || (style() & ES_NOHIDESEL);
    if (showSelection && anchor_ != caret_) {
      size_t s = SelStart(), e = SelEnd();
      // The highlight covers the plain text already drawn, and the selected part is drawn again
      // over it from its own offset.
      RECT sel{origin + x[s], top, origin + x[e], top + lineHeight};
      FillColor(dc, sel, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutW(dc, origin + x[s], top, shown.c_str() + s, static_cast<int>(e - s));
    }
    // The caret is part of the picture and not a system caret, so each move needs a redraw to
    // show.
    if (focused()) DrawVLine(dc, origin + x[caret_], top, top + lineHeight, GetSysColor(COLOR_WINDOWTEXT));
    RestoreDC(dc, -1);
    SelectObject(dc, oldFont);
  }

  std::u16string text_;
  size_t limit_ = kDefaultLimit;
  // The anchor is the fixed end of the selection and the caret the moving one; equal means no
  // selection. scroll_ is the first visible character.
  size_t anchor_ = 0, caret_ = 0, scroll_ = 0;
  bool modified_ = false;
  bool tracking_ = false;
  char16_t password_ = 0;
  bool hasUndo_ = false;
  std::u16string undoText_;
  size_t undoAnchor_ = 0, undoCaret_ = 0;
};

}  // namespace

// ControlProc keeps its holder pointer at offset 0 of the window's extra bytes, so the class
// registered with this procedure must reserve room for it.
WNDPROC EditProc() { return ControlProc<Edit>; }

}  // namespace zelq::controls
