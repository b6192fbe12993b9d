// The setup program's application object: its start-up runs the pass for its
// command line and ends the program with the pass's exit code; failures show
// in the class library's message boxes.
#include <gtest/gtest.h>

#include <filesystem>

#include "install_fixture.h"
#include "pastrevo/DriverSetup.h"
#include "pastrevo/ProgressDlg.h"
#include "pastrevo/SetupZelqBus.h"
#include "zelq/automation.h"
#include "zelq/devices.h"
#include "zelq/paths.h"

namespace {

TEST(SetupApp, FailedStepShowsABoxAndEndsWithFailure) {
  zelq::testing::LayOutDriverPackages();
  std::filesystem::remove(zelq::testing::PackageFile("ZELQMIDI\\qvdamidi64.inf"));
  setenv(zelq::kModulePathVariable, "C:\\Program Files\\ZELQ\\Audio\\pastrevo.exe", 1);
  zelq::RegisterResources(pastrevo::SetupResources());
  zelq::automation::Session session([](const zelq::automation::Modal& m) {
    return zelq::automation::Reply::Answer(m.kind == zelq::automation::ModalKind::kMessageBox ? IDOK : IDCANCEL);
  });

  pastrevo::CSetupZelqBus app;
  char arguments[] = "InstallDriver";
  EXPECT_EQ(AfxWinMain(GetModuleHandleA(nullptr), nullptr, arguments, SW_SHOWNORMAL), pastrevo::kSetupFailed);
  unsetenv(zelq::kModulePathVariable);

  ASSERT_EQ(session.seen().size(), 1u);
  const auto& box = session.seen()[0];
  EXPECT_EQ(box.kind, zelq::automation::ModalKind::kMessageBox);
  EXPECT_EQ(box.caption, "pastrevo");
  EXPECT_EQ(box.text, "Error 2 in DoMIDIDriverInstall Failed: The file cannot be found.\r\n\n");
  EXPECT_EQ(box.style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  EXPECT_EQ(zelq::InfStore().size(), 4u);
}

}  // namespace
