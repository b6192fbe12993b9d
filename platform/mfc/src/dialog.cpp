// CDialog: dialogs from the resources' templates, modal and modeless.
#include "mfc/dialog.h"

#include "mfc/app.h"
#include "window_internal.h"
#include "zelq/automation.h"
#include "zelq/resources.h"

namespace {

// Messages go to the CDialog object, which took over the window; the
// dialog procedure has nothing left to do.
INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

// Only records the id and the parent; the window is made by DoModal or Create. m_nIDHelp is also
// the id CreateFromTemplate looks the template up by.
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

HWND CDialog::CreateFromTemplate(HWND owner) {
  HINSTANCE module = AfxGetResourceHandle();
  const zelq::DialogTemplate* found = zelq::FindDialog(module, m_nIDHelp);
  if (!found) return nullptr;
  zelq::DialogTemplate t = *found;
  AfxCreation creation(this);
  return ::CreateDialogIndirectParamA(module, &t, owner, AfxDlgProc, 0);
}

// Creates a modeless window and runs its own message loop until EndDialog sets ended_. The result
// is -1 when the window cannot be created or the loop ends without EndDialog.
INT_PTR CDialog::DoModal() {
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  // Without a usable parent the main window serves, unless this dialog is the main window and
  // would own itself.
  if (!parent)
    if (CWnd* main = AfxGetMainWnd(); main && main != this && ::IsWindow(main->m_hWnd)) parent = main->m_hWnd;
  // An owner has to be a top-level window; a child given as parent is replaced by its root, so the
  // whole window gets disabled.
  HWND owner = parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
  // Reset before creation, because OnInitDialog runs inside it and may already call EndDialog.
  ended_ = false;
  result_ = -1;
  // The owner waits from before the dialog's initialisation on.
  bool disabled = owner && ::IsWindowEnabled(owner);
  // Remembering who disabled the owner matters for nested dialogs: an inner one finds it disabled
  // and leaves it so for the outer one.
  if (disabled) ::EnableWindow(owner, FALSE);
  auto cleanup = [&] {
    // The owner is enabled before the dialog goes; otherwise Windows would find it disabled and
    // activate some other window.
    if (disabled && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  };
  HWND h = nullptr;
  try {
    h = CreateFromTemplate(owner);
    if (!h) {
      cleanup();
      return -1;
    }
    if (!ended_) ShowWindow(SW_SHOW);
    zelq::automation::ModalScope scope(zelq::automation::DescribeDialog(h, m_nIDHelp));
    // A reply that answers ends the dialog here, so the loop below is never entered.
    if (scope.reply().answers()) EndDialog(static_cast<int>(scope.reply().value()));
    CWinApp* app = AfxGetApp();
    MSG msg;
    while (!ended_ && ::IsWindow(h)) {
      if (scope.Expired()) {
        EndDialog(IDCANCEL);
        break;
      }
      // Idle work runs with a rising count while the queue is empty and OnIdle asks for more; then
      // GetMessage blocks.
      for (LONG idle = 0; app && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && app->OnIdle(idle); ++idle) {
      }
      if (!::GetMessageA(&msg, nullptr, 0, 0)) {
        // The program is ending: the quit message stays for the outer loop.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      scope.Count();
      if (!AfxPreTranslateMessage(&msg, this)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
  } catch (...) {
    try {
      cleanup();
    } catch (...) {
      // The first failure is the one that travels on.
    }
    throw;
  }
  cleanup();
  return result_;
}

// Modeless: returns at once, leaves the owner enabled and relies on the caller's message loop.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDHelp = templateId;
  m_pParentWnd = parent;
  return CreateFromTemplate(parent ? parent->m_hWnd : nullptr) != nullptr;
}

// The flag is what stops the loop in DoModal; the result is stored with it even if no window
// exists yet.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// Loads the members into the controls. An override that skips this base call shows the controls
// unfilled.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When the exchange refuses an entry the dialog stays open for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Only keyboard messages are offered to IsDialogMessage, which handles Tab, arrows, Enter and
// Escape; TRUE means the message is used up and must not be dispatched.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}

// With lParam 0, wParam gives the direction: 0 moves to the next control, 1 to the previous.
// GotoDlgCtrl passes TRUE, which makes wParam the handle of the target.
void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), TRUE);
}

BOOL CDialog::OnCmdMsg(UINT id, UINT code) {
  if (code != BN_CLICKED) return FALSE;
  if (id == IDOK) {
    OnOK();
    return TRUE;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

// WM_INITDIALOG is answered here and does not reach CWnd; OnInitDialog's return value tells
// Windows whether to set the default focus.
BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}
