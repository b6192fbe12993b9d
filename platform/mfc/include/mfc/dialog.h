// The class library's dialog: CDialog from a dialog template of the
// resources, run modally (DoModal) or modeless (Create).
#pragma once
#include "mfc/wnd.h"

// What UpdateData hands to DoDataExchange; the exchange routines of the
// controls use it.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

class CDialog : public CWnd {
  using CWnd::Create;  // kept out of reach: a dialog is made from its template
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Runs the dialog in a modal loop (its owner disabled meanwhile) and answers
  // what EndDialog was given; -1 when the dialog cannot be created. A
  // failure thrown by a handler leaves DoModal after the window is gone and
  // the owner enabled again.
  virtual INT_PTR DoModal();
  // Modeless: creates the dialog (shown when its template is visible).
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Ends the modal loop with the result.
  void EndDialog(int result);

  // After the controls exist and before the dialog shows: TRUE gives the
  // first tab stop the focus. The base exchanges data into the controls.
  virtual BOOL OnInitDialog();
  // Enter and the OK button: UpdateData, then EndDialog(IDOK).
  virtual void OnOK();
  // Escape, the close box and the Cancel button: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // The dialog's keyboard (IsDialogMessage) for key messages.
  BOOL PreTranslateMessage(MSG* msg) override;

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }

  UINT m_nIDHelp = 0;  // the template id
  CWnd* m_pParentWnd = nullptr;

 protected:
  BOOL OnCmdMsg(UINT id, UINT code) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  HWND CreateFromTemplate(HWND owner);
  bool ended_ = false;
  INT_PTR result_ = 0;
};
