/*
 * Runs the driver setup during the application's start-up and keeps its result as the exit code.
 */
#include "pastrevo/SetupZelqBus.h"

#include <vector>

#include "pastrevo/DriverSetup.h"
#include "pastrevo/ProgressDlg.h"

namespace pastrevo {
namespace {

std::u16string Wide(LPCSTR text) {
  // A length of -1 counts the terminator too, so the buffer filled below ends properly; zero means
  // the conversion failed.
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::vector<WCHAR> wide(length);
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  return wide.data();
}

// The class library's boxes: OK only, the program's name as caption.
class AfxMessageBoxes : public MessageBoxes {
 public:
  void ShowMessage(const std::u16string& text) override {
    MessageBoxW(nullptr, text.c_str(), Wide(AfxGetAppName()).c_str(), MB_OK);
  }
};

}  // namespace

BOOL CSetupZelqBus::InitInstance() {
  AfxMessageBoxes boxes;
  SetupUi ui{[] {
               auto dialog = std::make_unique<CProgressDlg>();
               dialog->Create();
               return dialog;
             },
             boxes, pause_};
  exitCode_ = DriverSetup(std::move(ui)).Start(Wide(m_lpCmdLine));
  // FALSE makes the class library end the program without entering its message loop.
  return FALSE;
}

}  // namespace pastrevo
