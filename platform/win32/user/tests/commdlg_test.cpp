// The file dialogs answered by an automation session: choosing, cancelling,
// the default extension and the overwrite prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "windows.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "zelq/paths.h"

namespace {

namespace automation = zelq::automation;
using automation::ModalKind;
using automation::Reply;

// Fixture that lets each test drive a modal file dialog without a user. A test opens a Session
// whose callback passes each modal to Handle, then calls the blocking GetOpenFileNameA or
// GetSaveFileNameA. Handle types a name or cancels, and records what it saw in boxes_ and listed_
// for checking after the call returns.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    folder_ = zelq::HostPathFromWindows("C:\\Settings");
    std::filesystem::create_directories(folder_);
    std::ofstream(std::filesystem::path(folder_) / "mix.dvf") << "x";
    std::ofstream(std::filesystem::path(folder_) / "notes.txt") << "x";
    // The buffer is input as well as output: its text would seed the name field, so it has to
    // start as an empty string.
    file_[0] = 0;
    ofn_.lStructSize = sizeof ofn_;
    // The filter is a list of label and pattern pairs ended by an empty string; the written final
    // \0 plus the literal's own terminator provide that end.
    ofn_.lpstrFilter = "ZELQ Dorvel files FW (*.dvf)\0*.dvf\0All files\0*.*\0";
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrInitialDir = "C:\\Settings";
    ofn_.lpstrDefExt = "dvf";
    ofn_.Flags = OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_OVERWRITEPROMPT;
  }

  // Answers the file dialog by typing `name` and OK; message boxes with `box`.
  Reply Handle(const automation::Modal& m, const char* name, INT_PTR box) {
    if (m.kind == ModalKind::kMessageBox) {
      boxes_.push_back(m.text);
      return Reply::Answer(box);
    }
    if (m.kind != ModalKind::kFileDialog) return Reply::Run();
    // Only the files of the chosen type are listed.
    HWND list = GetDlgItem(m.window, FILE_LIST_ITEM);
    // Starting at -1 searches the whole list. LB_ERR means notes.txt is absent, and as listed_
    // starts at 0, a test expecting LB_ERR also proves that this line ran.
    listed_ = static_cast<int>(
        SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("notes.txt")));
    if (!name) return Reply::Answer(IDCANCEL);
    SetDlgItemTextA(m.window, FILE_NAME_ITEM, name);
    return Reply::Answer(IDOK);
  }

  std::string folder_;
  char file_[MAX_PATH];
  OPENFILENAMEA ofn_{};
  std::vector<std::string> boxes_;
  int listed_ = 0;
};

TEST_F(FileDialogTest, OpenChoosesAFileAndAddsTheDefaultExtension) {
  automation::Session session([&](const automation::Modal& m) { return Handle(m, "mix", IDOK); });
  ASSERT_TRUE(GetOpenFileNameA(&ofn_));
  EXPECT_STREQ(file_, "C:\\Settings\\mix.dvf");
  // "C:\Settings\" is 12 characters, so the name starts at index 12; "mix." adds 4, putting the
  // extension at 16.
  EXPECT_EQ(ofn_.nFileOffset, 12);
  EXPECT_EQ(ofn_.nFileExtension, 16);
  EXPECT_EQ(ofn_.nFilterIndex, 1u);
  EXPECT_EQ(listed_, LB_ERR) << "the filter hides other types";
  ASSERT_EQ(session.seen().size(), 1u);
  EXPECT_EQ(session.seen()[0].kind, ModalKind::kFileDialog);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FileDialogTest, CancelAnswersFalseWithNoError) {
  automation::Session session([&](const automation::Modal& m) { return Handle(m, nullptr, IDOK); });
  EXPECT_FALSE(GetSaveFileNameA(&ofn_));
  // Zero tells a cancel apart from a failure, since both make the call return FALSE.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file_, "");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_) / "new.dvf"));
}

TEST_F(FileDialogTest, SavingOverAnExistingFileAsksFirst) {
  {
    automation::Session session([&](const automation::Modal& m) { return Handle(m, "mix.dvf", IDYES); });
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_STREQ(file_, "C:\\Settings\\mix.dvf");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("already exists"), std::string::npos);
  }
  // Declined: the dialog stays, and the user then cancels it.
  boxes_.clear();
  // The accepted path from the first save is still in the buffer and would seed the next dialog.
  file_[0] = 0;
  // Declared before the session, whose callbacks hold it by reference, so it outlives them.
  HWND shown = nullptr;
  automation::Session session([&](const automation::Modal& m) {
    if (m.kind == ModalKind::kFileDialog) shown = m.window;
    return Handle(m, "mix", IDNO);
  });
  session.OnIdle([&] {
    // Idle work can run before the dialog exists, so false is returned until the handler has
    // stored a live window. The cancel is posted, leaving the dialog's own message loop to process
    // it.
    if (!shown || !IsWindow(shown)) return false;
    PostMessageA(shown, WM_COMMAND, IDCANCEL, 0);
    return true;
  });
  EXPECT_FALSE(GetSaveFileNameA(&ofn_));
  EXPECT_EQ(boxes_.size(), 1u);
  // A new name needs no question.
  boxes_.clear();
  // IDYES would let an overwrite through, so only the empty boxes_ proves that no question was
  // asked.
  automation::Session fresh([&](const automation::Modal& m) { return Handle(m, "fresh", IDYES); });
  ASSERT_TRUE(GetSaveFileNameA(&ofn_));
  EXPECT_STREQ(file_, "C:\\Settings\\fresh.dvf");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FileDialogTest, ReadOnlyFilesAndMissingFilesAreRefused) {
  std::filesystem::permissions(std::filesystem::path(folder_) / "mix.dvf", std::filesystem::perms::owner_read);
  // Whether the permission change shows up as the read-only attribute depends on the host, so this
  // half runs only when it does.
  if (GetFileAttributesA("C:\\Settings\\mix.dvf") & FILE_ATTRIBUTE_READONLY) {
    HWND shown = nullptr;
    automation::Session session([&](const automation::Modal& m) {
      if (m.kind == ModalKind::kFileDialog) shown = m.window;
      return Handle(m, "mix", IDOK);
    });
    // IDOK merely dismisses the refusal box and the file dialog stays open; without this cancel
    // the call would not return.
    session.OnIdle([&] { return shown && IsWindow(shown) && PostMessageA(shown, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("read-only"), std::string::npos);
  }
  boxes_.clear();
  // Replaces the fixture's flags outright, so the read-only and overwrite checks no longer apply
  // here.
  ofn_.Flags = OFN_FILEMUSTEXIST;
  HWND shown = nullptr;
  automation::Session session([&](const automation::Modal& m) {
    if (m.kind == ModalKind::kFileDialog) shown = m.window;
    return Handle(m, "absent", IDOK);
  });
  session.OnIdle([&] { return shown && IsWindow(shown) && PostMessageA(shown, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("File not found"), std::string::npos);
}

TEST_F(FileDialogTest, ASmallBufferFails) {
  // The full path needs 19 characters and a terminator, 20 bytes in all, so 8 cannot hold it.
  ofn_.nMaxFile = 8;
  automation::Session session([&](const automation::Modal& m) { return Handle(m, "mix", IDOK); });
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // nMaxFile is still 8, so this also shows that the structure size error takes precedence over
  // the small buffer.
  ofn_.lStructSize = 4;
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

}  // namespace
