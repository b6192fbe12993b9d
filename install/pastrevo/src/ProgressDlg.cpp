/*
 * Shows the setup's progress in a modeless dialog and supplies that dialog's template.
 */
#include "pastrevo/ProgressDlg.h"

namespace pastrevo {

void CProgressDlg::SetProgressText(const std::u16string& text) {
  if (!m_hWnd) return;
  SetDlgItemTextW(m_hWnd, kTextId, text.c_str());
  // No message loop runs during the setup: paint now.
  UpdateWindow();
}

void CProgressDlg::Show() {
  if (m_hWnd) ShowWindow(SW_SHOW);
}

void CProgressDlg::Hide() {
  if (m_hWnd) ShowWindow(SW_HIDE);
}

zelq::ResourceTables SetupResources() {
  zelq::ResourceTables t;
  // The style lacks WS_VISIBLE, so the dialog stays hidden until Show. The text leaves a margin of
  // 7 on each side: 7 + 172 + 7 = 186 wide, 7 + 32 + 7 = 46 high.
  t.dialogs[CProgressDlg::IDD] = {"ZELQ Audio MIDI Driver Setup",
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                  0,
                                  0,
                                  186,
                                  46,
                                  {{"Static", "Installing audio MIDI driver extended support...", CProgressDlg::kTextId,
                                    WS_VISIBLE, 7, 7, 172, 32}}};
  return t;
}

}  // namespace pastrevo
