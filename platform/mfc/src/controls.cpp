// The control wrappers' calls that take more than one message.
#include "mfc/controls.h"

#include <string>

// Wraps the control messages that need a structure or a buffer as plain calls. The tree and tab
// calls start from a zeroed structure, set a mask naming the fields that count, and send it or
// pass it to the overload that takes the structure. AfxItemText asks for the length first,
// allocates one byte more for the terminator and then fetches the text; a negative length, the
// error reply of list and combo boxes, gives an empty string.
CString AfxItemText(HWND window, UINT lengthMessage, UINT textMessage, WPARAM index) {
  LRESULT n = ::SendMessageA(window, lengthMessage, index, 0);
  if (n < 0) return CString();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  ::SendMessageA(window, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
  return CString(text.c_str());
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPSTR>(text);
  return InsertItem(&insert);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) {
  // At most 1023 characters and the terminator fit; longer text comes back cut.
  char buffer[1024] = "";
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buffer;
  tv.cchTextMax = sizeof buffer;
  SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return CString(buffer);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCSTR text) {
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)));
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) {
  TVITEMA tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  // The structure started zeroed, so a failed query gives 0, the same as an item whose data is 0.
  return static_cast<DWORD_PTR>(tv.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMA tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  tv.lParam = static_cast<LPARAM>(data);
  return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)));
}

// The mask admits the text alone, so the control ignores the zeros given for image and data.
LONG CTabCtrl::InsertItem(int index, LPCSTR text) { return InsertItem(TCIF_TEXT, index, text, 0, 0); }

LONG CTabCtrl::InsertItem(UINT mask, int index, LPCSTR text, int image, LPARAM data) {
  TCITEMA item{};
  item.mask = mask;
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  item.lParam = data;
  return InsertItem(index, &item);
}
