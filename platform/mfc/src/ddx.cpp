// Dialog data exchange and validation.
#include "mfc/ddx.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mfc/app.h"

namespace {

// The control the exchange in progress prepared last: a failure is about it.
struct Prepared {
  // Only compared with the current exchange, never followed.
  const CDataExchange* dx = nullptr;
  HWND control = nullptr;
  bool edit = false;
};
// One per thread, so dialogs running on different threads do not overwrite each other's record.
thread_local Prepared t_prepared;

std::string TextOf(HWND control) {
  int n = ::GetWindowTextLengthA(control);
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  int got = ::GetWindowTextA(control, text.data(), n + 1);
  // The reported length may exceed what is then copied, so the string is cut to the count really
  // received; this also drops the terminator.
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Shows the text only when it changed, so loading unchanged data tells nobody.
void ShowText(HWND control, const char* text) {
  if (TextOf(control) != text) ::SetWindowTextA(control, text);
}

// The box comes first because it takes the focus; DDX_Fail then puts the focus on the offending
// control and throws. Nothing after a call to this runs, so callers need no return and their value
// stays unchanged.
[[noreturn]] void Refuse(CDataExchange* dx, const char* message) {
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  DDX_Fail(dx);
}

// Accepts one decimal number with blanks or tabs around it: " 42 " gives 42, while "42x" and an
// empty text fail. *value is written only on success.
bool ParseLong(const std::string& text, long long* value) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (end == s || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *value = v;
  return true;
}

bool IsRadio(HWND control) { return control && (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; }

}  // namespace

void AfxThrowUserException() { throw new CUserException(); }

// Each exchange routine that touches a control goes through here first, which keeps t_prepared
// pointing at the control a later check or failure is about. An id the dialog lacks throws at
// once, with no message box.
HWND DDX_PrepareCtrl(CDataExchange* dx, int id) {
  HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  if (!control) throw new CUserException();
  t_prepared.dx = dx;
  t_prepared.control = control;
  // Only controls that understand EM_SETSEL answer with this flag; DDX_Fail and DDV_MaxChars send
  // edit messages to no others.
  t_prepared.edit = (::SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0;
  return control;
}

void DDX_Fail(CDataExchange* dx) {
  // The focus moves only while saving, and only if the last prepared control belongs to this
  // exchange and still exists. The exception is thrown in either case.
  if (dx->m_bSaveAndValidate && t_prepared.dx == dx && ::IsWindow(t_prepared.control)) {
    ::SetFocus(t_prepared.control);
    if (t_prepared.edit) ::SendMessageA(t_prepared.control, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

// A wrapper that already has a window is left alone, so running the exchange again does not attach
// it twice.
void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (control.m_hWnd) return;
  control.Attach(DDX_PrepareCtrl(dx, id));
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate)
    value = TextOf(control).c_str();
  else
    ShowText(control, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (!dx->m_bSaveAndValidate) {
    ShowText(control, std::to_string(value).c_str());
    return;
  }
  long long v = 0;
  // Parsing in a wider type lets the range be checked before narrowing: "3000000000" parses but
  // exceeds INT_MAX, 2147483647, and is refused instead of wrapping.
  if (!ParseLong(TextOf(control), &v) || v < INT_MIN || v > INT_MAX) Refuse(dx, "Please enter an integer.");
  value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (!dx->m_bSaveAndValidate) {
    ShowText(control, std::to_string(value).c_str());
    return;
  }
  long long v = 0;
  // The wider type also shows the sign: -1 is refused rather than turned into 4294967295, which
  // itself is accepted.
  if (!ParseLong(TextOf(control), &v) || v < 0 || v > UINT_MAX) Refuse(dx, "Please enter a positive integer.");
  value = static_cast<UINT>(v);
}

// Call it right after the DDX_Text of the same control, since it works on the control prepared
// last. While loading it sets the limit of the edit box; while saving it checks the value already
// read.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count) {
  if (!dx->m_bSaveAndValidate) {
    // The edit box takes no more than may be kept.
    if (t_prepared.dx == dx && t_prepared.edit) ::SendMessageA(t_prepared.control, EM_LIMITTEXT, count, 0);
    return;
  }
  if (value.GetLength() > count) {
    char message[96];
    std::snprintf(message, sizeof message, "Please enter no more than %d characters.", count);
    Refuse(dx, message);
  }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  if (!dx->m_bSaveAndValidate || (value >= min && value <= max)) return;
  char message[96];
  std::snprintf(message, sizeof message, "Please enter an integer between %d and %d.", min, max);
  Refuse(dx, message);
}

// The value is the button's own state: 0 clear, 1 checked, 2 indeterminate for a three-state
// button.
void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The id must name the first radio button of the group. The value is the position among the radio
// buttons: with three of them and the second checked it is 1, and -1 means none is checked.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND c = control; c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // The walk follows the z-order, which is the template's order, and the next control with
    // WS_GROUP starts another group. The first control carries that style itself, hence the
    // exception for it.
    if (c != control && (::GetWindowLongPtrA(c, GWL_STYLE) & WS_GROUP)) break;
    // Other controls between the buttons are passed over without using up an index.
    if (!IsRadio(c)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

// CB_ERR is -1, so an index of -1 means no selection in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(control, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessageA(control, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// CB_SELECTSTRING searches the whole list for an item that begins with the value, ignoring case.
// Without a match the selection is cleared and the text goes into the edit part, where the box has
// one.
void DDX_CBString(CDataExchange* dx, int id, CString& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate) {
    value = TextOf(control).c_str();
  } else if (::SendMessageA(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value))) == CB_ERR) {
    ::SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ::SetWindowTextA(control, value);
  }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
  HWND control = DDX_PrepareCtrl(dx, id);
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessageA(control, TBM_GETPOS, 0, 0));
  else
    ::SendMessageA(control, TBM_SETPOS, TRUE, value);
}
