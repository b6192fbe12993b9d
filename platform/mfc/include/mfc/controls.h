// The class library's control wrappers: a CWnd over a standard control whose
// calls are the control's messages (win32/controls.h tells what each does).
// A wrapper is usually bound to a dialog's control with DDX_Control
// (mfc/ddx.h) or made with Create.
#pragma once
#include "mfc/string.h"
#include "mfc/wnd.h"

// The text of a list item or tree item as a CString.
CString AfxItemText(HWND window, UINT lengthMessage, UINT textMessage, WPARAM index);

// Adds no data to CWnd, so the picture it shows is known to the control alone.
class CStatic : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  // The default id is for labels that no code looks up; give a real one to a control that must be
  // found by id.
  BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CWnd::Create(WC_STATICA, text, style, rect, parent, id);
  }
  // Answers the bitmap shown before, null when there was none, so the caller can dispose of it if
  // it owns it.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
  // STM_SETICON takes the icon in wParam, unlike STM_SETIMAGE, which takes the image kind there
  // and the handle in lParam.
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
  }
  HICON GetIcon() { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

// Check boxes, radio buttons and group boxes are this class too; the BS_ bits of the style given
// to Create choose the kind.
class CButton : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_BUTTONA, text, style, rect, parent, id);
  }
  int GetCheck() { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  // A set of bits (check state, pushed, focus), so test it with a mask; a checked button that has
  // the focus does not equal BST_CHECKED.
  UINT GetState() { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pushed look: it neither clicks the button nor alters its check state.
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
};

// Positions are character indexes from 0, and a selection runs from start up to but not including
// end.
class CEdit : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_EDITA, "", style, rect, parent, id);
  }
  // Start in the low word, end in the high word.
  DWORD GetSel() { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
  // The packed form above has 16 bits for each end: a selection from 3 to 7 reads 0x00070003. This
  // form passes two DWORDs by address, so positions above 65535 come through whole.
  void GetSel(int& start, int& end) {
    // Zeroed first so that both ends read 0 if the message is not answered, for example when there
    // is no window.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
  }
  // (0, -1) selects everything, (-1, 0) nothing.
  void SetSel(int start, int end, BOOL noScroll = FALSE) {
    // The cast turns a start of -1 into a WPARAM with all bits set, which the control reads as -1
    // again; end needs no cast, as LPARAM is signed.
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // EM_SETSEL moves the selection but does not scroll, so without this message the caret could
    // stay out of view.
    if (!noScroll) SendMessage(EM_SCROLLCARET);
  }
  // With nothing selected the text is inserted at the caret. By default the change cannot be taken
  // back with Undo.
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  // A limit of 0 stands for the control's largest size, not for an empty text. The limit holds for
  // what the user enters; it does not cut text already there.
  void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
  void SetLimitText(UINT chars) { SendMessage(EM_SETLIMITTEXT, chars); }
  UINT GetLimitText() { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
  BOOL GetModify() { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  // Deletes the selected text only, and without copying it to the clipboard; it does not empty the
  // box.
  void Clear() { SendMessage(WM_CLEAR); }
};

// The item calls answer CB_ERR (-1) for a bad index; GetCurSel -1 for none.
class CComboBox : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_COMBOBOXA, "", style, rect, parent, id);
  }
  int GetCount() { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection, and the answer is then CB_ERR too, so that answer alone
  // does not prove a failure.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  // Answers the index the text landed on. In a box with CBS_SORT this is its sorted place, so use
  // the answer, not GetCount() - 1, for a following SetItemData.
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Puts the text at the given index even in a sorted box; an index of -1 appends it.
  int InsertString(int index, LPCSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Answers how many items are left. Later items move down by one, so a loop that deletes several
  // should run from the last index to the first.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  // An item whose stored value is -1 cannot be told from the CB_ERR of a bad index.
  DWORD_PTR GetItemData(int index) {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // The length leaves out the closing null, so a buffer for the next call needs one char more: 6
  // for "Hello".
  int GetLBTextLen(int index) { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // The message carries no buffer size, so the caller must make room first, using GetLBTextLen.
  int GetLBText(int index, LPSTR buffer) {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  // Hands over both the length and the text message, so the caller has no buffer to size.
  void GetLBText(int index, CString& text) { text = AfxItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index); }
  // Finds an item that begins with the text, ignoring case. The search starts after index start
  // and wraps round to the top; -1 searches from the first item.
  int FindString(int start, LPCSTR text) {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Searches in the same order as FindString, but the whole item must match: "Red" finds "red" and
  // not "Reddish".
  int FindStringExact(int start, LPCSTR text) {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Selects the item that FindString would find; with no match it answers CB_ERR and leaves the
  // selection as it was.
  int SelectString(int start, LPCSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
  BOOL GetDroppedState() { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
};

// Works like CComboBox with the LB_ messages: a bad index answers LB_ERR (-1), and insertions and
// deletions shift the indexes after them.
class CListBox : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_LISTBOXA, "", style, rect, parent, id);
  }
  int GetCount() { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // For lists with single selection; -1 clears the selection and answers LB_ERR even so.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Does not sort, even with LBS_SORT; -1 appends. AddString is the call that keeps a sorted list
  // in order.
  int InsertString(int index, LPCSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  DWORD_PTR GetItemData(int index) {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
  }
  // The list stores the value as it is; if it is a pointer, what it points to stays the caller's
  // to free.
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  int GetTextLen(int index) { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  void GetText(int index, CString& text) { text = AfxItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index); }
  int FindStringExact(int start, LPCSTR text) {
    return static_cast<int>(
        SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Matches the start of an item, not the whole of it; for a full match use FindStringExact and
  // then SetCurSel.
  int SelectString(int start, LPCSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
};

// A trackbar. Positions are clamped to the range.
class CSliderCtrl : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(TRACKBAR_CLASSA, "", style, rect, parent, id);
  }
  int GetPos() { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // The TRUE asks for a redraw, so the thumb moves on screen at once.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  void SetRange(int min, int max, BOOL redraw = FALSE) {
    // Two messages, as TBM_SETRANGE would pack both ends into 16 bits each; this way a range of 0
    // to 100000 works. The first never redraws, so the control is painted at most once, with both
    // ends set.
    SendMessage(TBM_SETRANGEMIN, FALSE, min);
    SendMessage(TBM_SETRANGEMAX, redraw, max);
  }
  void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, min); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, max); }
  int GetRangeMin() { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& min, int& max) {
    min = GetRangeMin();
    max = GetRangeMax();
  }
  // Takes effect only on a trackbar made with TBS_AUTOTICKS; a frequency of 5 on the range 0 to 20
  // marks every fifth position.
  void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
  BOOL SetTic(int position) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, position)); }
  void ClearTics(BOOL redraw = FALSE) { SendMessage(TBM_CLEARTICS, redraw); }
  UINT GetNumTics() { return static_cast<UINT>(SendMessage(TBM_GETNUMTICS)); }
  // Answers the previous size. The page is the step for Page Up, Page Down and clicks in the
  // channel; SetLineSize sets the step of the arrow keys.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
};

// Items are known by handles, which stay valid until the item is deleted; a null handle means no
// such item.
class CTreeCtrl : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_TREEVIEWA, "", style, rect, parent, id);
  }
  HTREEITEM InsertItem(LPTVINSERTSTRUCTA insert) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
  }
  HTREEITEM InsertItem(LPCSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  // Takes the item's whole subtree with it, so handles to its children must not be used
  // afterwards.
  BOOL DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  UINT GetCount() { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  // The base of the walking calls below: code names the relation to follow. To visit a level, take
  // GetChildItem once and then GetNextSiblingItem until it answers null.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // The root and the selection are not relative to an item, so null is passed here and in
  // GetSelectedItem.
  HTREEITEM GetRootItem() { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetParentItem(HTREEITEM item) { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() { return GetNextItem(nullptr, TVGN_CARET); }
  // Tells the parent (TVN_SELCHANGING, TVN_SELCHANGED) like a selection by code does.
  BOOL SelectItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
  }
  // The code is one of the TVE_ values, such as TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE.
  BOOL Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  // TRUE when the item's box is checked.
  BOOL GetCheck(HTREEITEM item) { return TreeView_GetCheckState(m_hWnd, item) == 1; }
  // Meant for trees with TVS_CHECKBOXES. The standard macros keep the box as a state image, 1 for
  // clear and 2 for checked, and reading subtracts 1; an item without a box gives -1, which is why
  // GetCheck compares with 1.
  BOOL SetCheck(HTREEITEM item, BOOL check = TRUE) { return TreeView_SetCheckState(m_hWnd, item, check); }
  CString GetItemText(HTREEITEM item);
  BOOL SetItemText(HTREEITEM item, LPCSTR text);
  DWORD_PTR GetItemData(HTREEITEM item);
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  UINT GetItemState(HTREEITEM item, UINT mask) {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
};

// The control draws only the tabs; showing the page that belongs to the selected tab is the work
// of its parent.
class CTabCtrl : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_TABCONTROLA, "", style, rect, parent, id);
  }
  LONG InsertItem(int index, LPCSTR text);
  LONG InsertItem(UINT mask, int index, LPCSTR text, int image, LPARAM data);
  // The mask in item tells which of its fields are used; a field whose bit is missing is ignored.
  LONG InsertItem(int index, TCITEMA* item) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  // The tabs after it move down by one index.
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Does not notify; answers the previous selection.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
  // Set the mask first to say what to fetch. For the text, pszText and cchTextMax must also
  // describe a buffer of the caller.
  BOOL GetItem(int index, TCITEMA* item) {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEMA* item) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItemRect(int index, LPRECT rect) {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
  }
  // FALSE: the window's rectangle to the area for pages; TRUE: back.
  void AdjustRect(BOOL larger, LPRECT rect) { SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect)); }
  // The caller fills in the point, in client coordinates; the answer is the tab under it or -1,
  // and the flags in info tell which part was hit.
  int HitTest(TCHITTESTINFO* info) {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
};

class CProgressCtrl : public CWnd {
  using CWnd::Create;  // kept out of reach: a wrapper makes only its own control
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(PROGRESS_CLASSA, "", style, rect, parent, id);
  }
  // Both ends travel in one LPARAM, 16 bits each, hence the short parameters; use SetRange32 for
  // larger ranges.
  void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  // Answers the position before the change, as OffsetPos and StepIt do; call GetPos for the new
  // one.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
  int GetPos() { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int by) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(by))); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // Advances by the step last given to SetStep: with a step of 10, position 20 becomes 30 and the
  // answer is 20. Passing the top of the range starts again from the bottom, unlike OffsetPos,
  // which stops at the end.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};
