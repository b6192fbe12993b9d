// The console settings file chooser: cancelled, a new file, an existing
// file to replace (whole, or not at all), and one to load.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "LoadSaveDlg.h"
#include "WinStream.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "zelq/paths.h"

namespace {

namespace ui = zelq::automation;
namespace fs = std::filesystem;

// The save and load dialog runs inside the LoadSaveDlg constructor, so a test creates its Session
// first and keeps it alive until the chooser exists. Prompts and streams can be checked as soon as
// the constructor returns.
class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    fs::create_directories(Folder());
  }
  static fs::path Folder() { return zelq::HostPathFromWindows("C:\\Mixes"); }
  static fs::path Evening() { return Folder() / "evening.dvf"; }
  // Binary mode compares the bytes as stored. A file that cannot be opened also gives "", so an
  // empty result alone does not prove that the file is there.
  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Answers the file dialog with the name (or cancels it for null) and a
  // replace prompt with the answer; records what came up.
  ui::Session Answer(const char* name, INT_PTR replace = IDYES) {
    // The lambda copies the name pointer, not the text, so the name has to outlive the session;
    // the string literals used here do.
    return ui::Session([=](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) return ui::Reply::Answer(replace);
      // Other kinds of modal window run as usual and are only recorded.
      if (m.kind != ui::ModalKind::kFileDialog) return ui::Reply::Run();
      if (!name) return ui::Reply::Answer(IDCANCEL);
      ::SetDlgItemTextA(m.window, FILE_NAME_ITEM, name);
      return ui::Reply::Answer(IDOK);
    });
  }
  static int Boxes(const ui::Session& s) {
    int n = 0;
    // Each comparison adds 0 or 1, so file dialogs in the record do not count.
    for (const ui::Modal& m : s.seen()) n += m.kind == ui::ModalKind::kMessageBox;
    return n;
  }
};

TEST_F(FileChooserTest, CancelledMakesNoStreamAndNoFile) {
  for (bool load : {false, true}) {
    ui::Session session = Answer(nullptr);
    LoadSaveDlg chooser(load);
    EXPECT_EQ(chooser.Stream(), nullptr);
    // SetUp creates the folder and puts nothing in it, so any entry would come from the chooser.
    EXPECT_TRUE(fs::is_empty(Folder()));
  }
}

TEST_F(FileChooserTest, SavingANewFileAddsTheExtensionAndAsksNothing) {
  ui::Session session = Answer("C:\\Mixes\\evening");
  LoadSaveDlg chooser(false);
  ASSERT_NE(chooser.Stream(), nullptr);
  EXPECT_FALSE(fs::exists(Evening())) << "the caller makes the file when it opens the stream";
  // TakeStream moves ownership to the caller; the chooser answers null afterwards.
  std::unique_ptr<WinStream> stream = chooser.TakeStream();
  EXPECT_EQ(chooser.Stream(), nullptr);
  ASSERT_NE(stream->Open(3), 0);
  stream->Write("mix", 3);
  // Finish has to come before Close: a stream closed without it does not replace the file, as
  // ASaveReplacesTheOldFileOnlyWhenFinished shows.
  stream->Finish();
  stream->Close();
  EXPECT_EQ(Contents(Evening()), "mix");
  EXPECT_EQ(Boxes(session), 0);
}

TEST_F(FileChooserTest, SavingOverAnExistingFileAsksFirstAndThenReplacesIt) {
  std::ofstream(Evening()) << "old settings";
  ui::Session session = Answer("C:\\Mixes\\evening.dvf", IDYES);
  LoadSaveDlg chooser(false);
  ASSERT_EQ(Boxes(session), 1);
  EXPECT_NE(session.seen().back().text.find("already exists"), std::string::npos);
  ASSERT_NE(chooser.Stream(), nullptr);
  ASSERT_NE(chooser.Stream()->Open(3), 0);
  // Finishing without a Write is a valid save of zero bytes, so the 12 old bytes must be gone
  // rather than kept.
  chooser.Stream()->Finish();
  chooser.Stream()->Close();
  EXPECT_EQ(Contents(Evening()), "");
}

// A save killed midway, or one that fails before it is finished, leaves the
// old settings whole: never half a file.
TEST_F(FileChooserTest, ASaveReplacesTheOldFileOnlyWhenFinished) {
  std::ofstream(Evening()) << "old settings";
  ui::Session session = Answer("C:\\Mixes\\evening.dvf", IDYES);
  LoadSaveDlg chooser(false);
  std::unique_ptr<WinStream> stream = chooser.TakeStream();
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream->Open(3), 0);
  stream->Write("half a mi", 9);
  EXPECT_EQ(Contents(Evening()), "old settings") << "while it is written, as a kill would leave it";
  stream->Close();
  EXPECT_EQ(Contents(Evening()), "old settings") << "closed unfinished";
  // One entry means that only evening.dvf remains and the unfinished data was removed on Close.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "nothing left beside it";

  // The same stream can be opened again after an unfinished Close, and it starts empty: the 9
  // bytes of "half a mi" must not show up in the final text.
  ASSERT_NE(stream->Open(3), 0);
  stream->Write("new settings", 12);
  stream->Finish();
  // Finish only marks the data as complete; the old file is replaced in Close.
  EXPECT_EQ(Contents(Evening()), "old settings");
  stream->Close();
  EXPECT_EQ(Contents(Evening()), "new settings");
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(FileChooserTest, LoadingOpensTheChosenFileAsItIs) {
  std::ofstream(Evening()) << "old settings";
  ui::Session session = Answer("C:\\Mixes\\evening.dvf");
  LoadSaveDlg chooser(true);
  EXPECT_EQ(Boxes(session), 0);
  ASSERT_NE(chooser.Stream(), nullptr);
  ASSERT_NE(chooser.Stream()->Open(3), 0);
  // Twelve characters and a terminator: Read fills the first 12 bytes and the zero from the
  // initialiser stays in text[12], which EXPECT_STREQ needs.
  char text[13] = "";
  EXPECT_EQ(chooser.Stream()->Read(text, 12), 12u);
  chooser.Stream()->Close();
  EXPECT_STREQ(text, "old settings");
}

}  // namespace
