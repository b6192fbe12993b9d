// The setup program's application object: its start-up runs the pass for its
// command line behind the progress dialog and ends the program with the
// pass's exit code; failures show in the class library's message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "pastrevo/DriverSetup.h"
#include "pastrevo/ProgressDlg.h"
#include "pastrevo/SetupZelqBus.h"
#include "zelq/automation.h"
#include "zelq/devices.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace {

constexpr char16_t kCaption[] = u"ZELQ Audio MIDI Driver Setup";

// The progress dialog as the user sees it: "none", or "shown: <text>" or
// "hidden: <text>" with the text of its static control; a shown text that
// waits to be painted is marked, as nothing would paint it.
std::string ProgressDialog() {
  HWND dialog = FindWindowW(u"#32770", kCaption);
  if (!dialog) return "none";
  WCHAR text[256] = {};
  GetDlgItemTextW(dialog, pastrevo::CProgressDlg::kTextId, text, 256);
  if (!IsWindowVisible(dialog)) return "hidden: " + zelq::Utf8FromUtf16(text);
  RECT pending{};
  bool unpainted = GetUpdateRect(GetDlgItem(dialog, pastrevo::CProgressDlg::kTextId), &pending, FALSE);
  return "shown: " + zelq::Utf8FromUtf16(text) + (unpainted ? " (unpainted)" : "");
}

// The program's machine: the driver packages laid out, its resources, and
// its own path, which names its boxes.
class SetupApp : public ::testing::Test {
 protected:
  void SetUp() override {
    zelq::testing::LayOutDriverPackages();
    zelq::RegisterResources(pastrevo::SetupResources());
    setenv(zelq::kModulePathVariable, "C:\\Program Files\\ZELQ\\Audio\\pastrevo.exe", 1);
  }
  void TearDown() override { unsetenv(zelq::kModulePathVariable); }

  static int Run(const char* arguments) {
    std::string line = arguments;
    return AfxWinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  }
};

TEST_F(SetupApp, ProgressDialogShowsEachStepThenGoes) {
  const std::string installing = "shown: Installing ZELQ Drivers  This may take a while";
  const std::string uninstalling = "shown: Uninstalling ZELQ Drivers  This may take a while";
  struct Case {
    const char* arguments;
    std::vector<std::string> atEachPause;
  } cases[] = {
      {"InstallDriver",
       {installing, installing, "shown: Installing Driver 2 of 5", "shown: Installing Driver 2 of 5",
        "shown: Installing Driver 3 of 5", "shown: Installing Driver 4 of 5", "shown: Installing Driver 5 of 5",
        "shown: Installing Driver 5 of 5"}},
      {"", {uninstalling, uninstalling, uninstalling}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // No box may come up: any would be recorded here.
    zelq::automation::Session session;
    std::vector<std::string> seen;
    pastrevo::CSetupZelqBus app([&seen](DWORD milliseconds) {
      EXPECT_EQ(milliseconds, 300u);
      seen.push_back(ProgressDialog());
    });
    EXPECT_EQ(Run(c.arguments), pastrevo::kSetupDone);
    EXPECT_EQ(seen, c.atEachPause);
    EXPECT_EQ(ProgressDialog(), "none");
    EXPECT_TRUE(session.seen().empty());
  }
}

TEST_F(SetupApp, FailedStepShowsABoxAndEndsWithFailure) {
  std::filesystem::remove(zelq::testing::PackageFile("ZELQMIDI\\qvdamidi64.inf"));
  std::vector<std::string> dialogAtBox;
  zelq::automation::Session session([&dialogAtBox](const zelq::automation::Modal& m) {
    dialogAtBox.push_back(ProgressDialog());
    return zelq::automation::Reply::Answer(m.kind == zelq::automation::ModalKind::kMessageBox ? IDOK : IDCANCEL);
  });

  std::vector<std::string> afterBox;
  pastrevo::CSetupZelqBus app([&](DWORD) {
    if (!dialogAtBox.empty()) afterBox.push_back(ProgressDialog());
  });
  EXPECT_EQ(Run("InstallDriver"), pastrevo::kSetupFailed);
  // The box came over a hidden dialog, which stayed hidden.
  EXPECT_EQ(dialogAtBox, (std::vector<std::string>{"hidden: Installing Driver 4 of 5"}));
  EXPECT_EQ(afterBox,
            (std::vector<std::string>{"hidden: Installing Driver 5 of 5", "hidden: Installing Driver 5 of 5"}));
  EXPECT_EQ(ProgressDialog(), "none");

  ASSERT_EQ(session.seen().size(), 1u);
  const auto& box = session.seen()[0];
  EXPECT_EQ(box.kind, zelq::automation::ModalKind::kMessageBox);
  EXPECT_EQ(box.caption, "pastrevo");
  EXPECT_EQ(box.text, "Error 2 in DoMIDIDriverInstall Failed: The file cannot be found.\r\n\n");
  EXPECT_EQ(box.style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  EXPECT_EQ(zelq::InfStore().size(), 4u);
}

}  // namespace
