/*
 * Checks the wording of the failure boxes and when a box appears at all. The first two tests call
 * the text builders directly on hand-made failures, so they need no display. The other two ask for
 * the headless display first and then open an automation session, which answers the boxes with OK
 * and keeps a record that the test reads back. The last one passes bodies that throw to the guard
 * and compares its return value and the recorded box with a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "ErrorBoxes.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace {

// The default file and line are the ones the general driver text quotes, so the expected strings
// below depend on them.
CnslException DriverFailure(int32_t code, const char* driverFile, const char* file = "I_FWCoreIO.cpp", int line = 412) {
  CnslException e(file, line);
  e.status.code = code;
  // Fills the rest of the array with zeros after a short name. A name as long as the array would
  // be left without a terminator.
  std::strncpy(e.status.driverFile, driverFile, sizeof e.status.driverFile);
  return e;
}

TEST(ErrorBoxesTest, ApplicationFailureTexts) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, ""},
      {1, "No ZELQ Audio devices detected."},
      {2, "An error occoured during file operation."},
      {3, ""},
      {4, "Version mismatch.  The application can't communicate with the driver."},
      {5, "This application is not compatible with the ZELQ Q60 or ZELQ Q70."},
      {6, ""},
      {-1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(CnslError("DorvelDlg.cpp", 10, c.code)), c.text) << c.code;
}

TEST(ErrorBoxesTest, DriverFailureTexts) {
  // Codes 7 and -2 have no wording of their own and get the general text, which quotes the code,
  // call site and driver file. Codes 4, 15 and 25 leave the driver file out.
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {4, "No ZELQ Audio devices detected."},
      {15, "No ZELQ Audio devices detected."},
      {13, "The ZELQ driver requires more memory \n\nDriver file zelqfw.c"},
      {19, "Version mismatch.  The application can't communicate with the driver. \n\nDriver file zelqfw.c"},
      {20, "Version mismatch.  The application can't communicate with the driver. \n\nDriver file zelqfw.c"},
      {25, "The device is on a bus that cannot support this transfer rate"},
      {7,
       "The driver has reported a ZELQ error 7.\n\nCalled from file I_FWCoreIO.cpp line 412.\n\nDriver file zelqfw.c."},
      {-2,
       "The driver has reported a ZELQ error -2.\n\nCalled from file I_FWCoreIO.cpp line 412.\n\nDriver file "
       "zelqfw.c."},
  };
  for (const auto& c : cases) EXPECT_EQ(DriverErrorBoxText(DriverFailure(c.code, "zelqfw.c")), c.text) << c.code;

  // A driver file name that fills its 80 bytes without a terminator.
  CnslException e = DriverFailure(13, "");
  std::memset(e.status.driverFile, 'F', sizeof e.status.driverFile);
  EXPECT_EQ(DriverErrorBoxText(e), "The ZELQ driver requires more memory \n\nDriver file " + std::string(80, 'F'));
  // The unterminated name stays in place, so the general text, which puts a full stop after the
  // name, is tried with it too.
  e.status.code = 9;
  EXPECT_EQ(DriverErrorBoxText(e),
            "The driver has reported a ZELQ error 9.\n\nCalled from file I_FWCoreIO.cpp line "
            "412.\n\nDriver file " +
                std::string(80, 'F') + ".");
  // Whatever the call site says, the text stays within the box's 511.
  const std::string longFile(600, 'c');
  // The 600 characters of the file name alone exceed the limit, so the text must be cut, and it
  // fills the 511 exactly.
  EXPECT_EQ(DriverErrorBoxText(DriverFailure(9, "x", longFile.c_str())).size(), 511u);
}

TEST(ErrorBoxesTest, BoxesAreOwnerlessWarnings) {
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  zelq::automation::Session session(
      [](const zelq::automation::Modal&) { return zelq::automation::Reply::Answer(IDOK); });
  ShowErrorBox(CnslError("x.cpp", 1, 0));
  ShowErrorBox(CnslError("x.cpp", 1, 3));
  ShowErrorBox(CnslError("x.cpp", 1, 2));
  ShowDriverErrorBox(DriverFailure(25, "bus.c"));
  // Stops the test on a wrong count, because the lines below index the first two records.
  ASSERT_EQ(session.seen().size(), 2u) << "codes 0 and 3 show nothing";
  for (const auto& m : session.seen()) {
    EXPECT_EQ(m.kind, zelq::automation::ModalKind::kMessageBox);
    EXPECT_EQ(m.caption, "ZELQ Audio");
    EXPECT_EQ(m.owner, nullptr);
    // The low byte holds the button and icon bits; flags above it are not compared.
    EXPECT_EQ(m.style & 0xFFu, static_cast<UINT>(MB_ICONWARNING | MB_OK));
  }
  EXPECT_EQ(session.seen()[0].text, "An error occoured during file operation.");
  EXPECT_EQ(session.seen()[1].text, "The device is on a bus that cannot support this transfer rate");
}

TEST(ErrorBoxesTest, GuardShowsWhatItCatches) {
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  bool showingDuringBox = false;
  // The callback runs while a box is up, which is the moment to sample the showing flag.
  zelq::automation::Session session([&](const zelq::automation::Modal&) {
    showingDuringBox = ErrorBoxShowing();
    return zelq::automation::Reply::Answer(IDOK);
  });
  const struct {
    const char* what;
    std::function<void()> body;
    bool finished;
    const char* box;  // "" for none
  } cases[] = {
      {"nothing thrown", [] {}, true, ""},
      {"application failure", [] { throw CnslError("x.cpp", 3, kCnslFileFailed); }, false,
       "An error occoured during file operation."},
      {"driver failure", [] { throw DriverFailure(15, "bus.c"); }, false, "No ZELQ Audio devices detected."},
      {"anything else", [] { throw std::runtime_error("?"); }, false, ""},
      {"a file exception of the class library", [] { AfxThrowFileException(CFileException::diskFull); }, false, ""},
  };
  for (const auto& c : cases) {
    // The session's record grows from row to row. Without this count, the rows that show nothing
    // would read the box left by the driver failure.
    const size_t before = session.seen().size();
    EXPECT_EQ(RunShowingFailures("MainDeviceDlg", 99, c.body), c.finished) << c.what;
    const std::string shown = session.seen().size() > before ? session.seen().back().text : "";
    EXPECT_EQ(shown, c.box) << c.what;
  }
  EXPECT_TRUE(showingDuringBox);
  EXPECT_FALSE(ErrorBoxShowing());
}

}  // namespace
