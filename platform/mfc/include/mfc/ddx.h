// Dialog data exchange and validation: the routines a DoDataExchange calls
// for each control, in both directions (CDataExchange::m_bSaveAndValidate:
// from the controls into the members, else into the controls).
//
//   void MyDlg::DoDataExchange(CDataExchange* dx) {
//     DDX_Control(dx, 1002, m_presets);
//     DDX_Text(dx, 1003, m_name);
//     DDV_MaxChars(dx, m_name, 16);
//   }
//
// A value that fails validation tells the user in a message box, puts the
// focus on its control (its text selected) and ends the exchange;
// UpdateData then answers FALSE.
#pragma once
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/exception.h"

// What a failed validation throws (UpdateData catches it).
class CUserException : public CException {};
[[noreturn]] void AfxThrowUserException();

// The dialog's control `id` (the control the next validation is about);
// throws when the dialog has no such control.
HWND DDX_PrepareCtrl(CDataExchange* dx, int id);
// Ends the exchange for the control prepared last.
[[noreturn]] void DDX_Fail(CDataExchange* dx);

// Binds the wrapper to the dialog's control the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Window text. The numeric forms refuse text that is not a number in range.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
// At most `count` characters: while loading the controls it also limits what
// the user can type into the edit box prepared last; when saving, a longer
// text fails.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);

// A check box's state (BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE).
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked radio button in the group that starts at `id`
// (-1 for none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
// The selection of a combo box or list box (-1 for none).
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
// A combo box's text: saving reads the selected item's text; loading selects
// the first item that starts with the value.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// A trackbar's position.
void DDX_Slider(CDataExchange* dx, int id, int& value);
