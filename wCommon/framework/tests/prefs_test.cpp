/*
 * Saves and loads a small preferences object through files under the test root and compares the
 * raw bytes. A file holds the name with its NUL, two 32-bit versions, then whatever WriteBody
 * adds; loading matches the name and hands the rest to ReadBody, which has to take the fields in
 * the order they were written. Failures come from the sample's two flags, a held handle and an
 * overlong path, and each has to come back as false with the old file intact.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "CStream.h"
#include "Prefs.h"
#include "windows.h"
#include "zelq/machine.h"
#include "zelq_test.h"

namespace {

// A body of one int and one string, as a root control would keep.
class SamplePrefs : public Prefs {
 public:
  SamplePrefs(const char* name = "ZELQ FW Dorvel Prefs.prefs", int32_t v1 = 1, int32_t v2 = 0) : Prefs(name, v1, v2) {}
  int32_t width = 440;
  std::string busName = "Bus 1";
  bool failWrite = false;
  bool failRead = false;

 protected:
  void ReadBody(CStream& s) override {
    width = s.ReadInt();
    // Thrown once width is already set, and not a std::exception, so Load can return false only by
    // catching other types too.
    if (failRead) throw 7;
    // Zeroed so that text is a valid empty string even if the read stores nothing.
    char text[32] = {};
    s.ReadCString(text, sizeof text);
    busName = text;
  }
  void WriteBody(CStream& s) override {
    s.WriteInt(width);
    // Fails with the int already written, so the save breaks off partway through the body.
    if (failWrite) throw std::runtime_error("disk full");
    s.WriteCString(busName.c_str());
  }
};

std::filesystem::path HostFile(const std::string& name) { return zelq::testing::Root() / "Windows" / name; }

// Replaces the file's whole content. Binary mode and the string's own length keep NULs and
// line-end bytes as given.
void WriteHostFile(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(HostFile(name).parent_path());
  std::ofstream(HostFile(name), std::ios::binary) << bytes;
}

// Copies the value in memory order, which is little-endian on Windows machines: 522 becomes 0A 02
// 00 00.
std::string Le32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

const std::string kName = "ZELQ FW Dorvel Prefs.prefs";

TEST(PrefsTest, FirstRunCreatesAnEmptyFileThenSavesTheWholeFile) {
  SamplePrefs prefs;
  EXPECT_EQ(prefs.Path(), "C:\\Windows\\" + kName);
  // Creating the missing file gives Load no header to match, so it still reports false.
  EXPECT_FALSE(prefs.Load());
  EXPECT_TRUE(std::filesystem::exists(HostFile(kName)));
  EXPECT_EQ(std::filesystem::file_size(HostFile(kName)), 0u);

  prefs.width = 522;
  prefs.busName = "Mains";
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(zelq::testing::FileContent(HostFile(kName)),
            kName + std::string(1, '\0') + Le32(1) + Le32(0) + Le32(522) + "Mains" + std::string(1, '\0'));
  EXPECT_FALSE(std::filesystem::exists(HostFile(kName + ".new")));

  SamplePrefs again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.width, 522);
  EXPECT_EQ(again.busName, "Mains");
}

TEST(PrefsTest, HeaderDecidesAndVersionsDoNot) {
  const std::string body = Le32(700) + "Talk" + std::string(1, '\0');
  const struct {
    const char* what;
    std::string file;
    bool loads;
  } cases[] = {
      {"other versions", kName + '\0' + Le32(9) + Le32(-3) + body, true},
      {"the other program's prefs", std::string("ZELQ FireWire SMPTE Prefs.prefs") + '\0' + Le32(0) + Le32(1) + body,
       false},
      {"the name as a prefix", kName + "x" + '\0' + Le32(1) + Le32(0) + body, false},
      {"a prefix of the name", kName.substr(0, 10) + '\0' + Le32(1) + Le32(0) + body, false},
      {"no terminator within 255 bytes", std::string(300, 'Z'), false},
      {"the name without its terminator", kName, false},
      {"a short body", kName + '\0' + Le32(1) + Le32(0) + Le32(700).substr(0, 2), true},
  };
  for (const auto& c : cases) {
    WriteHostFile(kName, c.file);
    SamplePrefs prefs;
    EXPECT_EQ(prefs.Load(), c.loads) << c.what;
    if (!c.loads) {
      // The rejected rows with a body carry 700, so a body read in spite of a wrong name would
      // show here.
      EXPECT_EQ(prefs.width, 440) << c.what << ": defaults kept";
      EXPECT_EQ(zelq::testing::FileContent(HostFile(kName)), c.file) << c.what << ": file untouched";
    }
  }
  // A short body reads as far as it goes: the string past the end is empty.
  SamplePrefs prefs;
  // Reads the file written by the table's last row, so the short body has to stay last.
  EXPECT_TRUE(prefs.Load());
  EXPECT_EQ(prefs.busName, "");
}

TEST(PrefsTest, FailuresLeaveTheOldFileAndWhatWasApplied) {
  SamplePrefs first;
  first.width = 600;
  first.busName = "A long bus name";
  ASSERT_TRUE(first.Save());
  const std::string saved = zelq::testing::FileContent(HostFile(kName));

  SamplePrefs failing;
  failing.failWrite = true;
  failing.width = 1;
  EXPECT_FALSE(failing.Save());
  EXPECT_EQ(zelq::testing::FileContent(HostFile(kName)), saved);
  EXPECT_FALSE(std::filesystem::exists(HostFile(kName + ".new")));

  SamplePrefs reader;
  reader.failRead = true;
  EXPECT_FALSE(reader.Load());
  EXPECT_EQ(reader.width, 600) << "what the body applied before it failed stays";
  // The throw comes before the string is read, so the default remains.
  EXPECT_EQ(reader.busName, "Bus 1");

  // A shorter save leaves no stale tail behind.
  SamplePrefs shorter;
  shorter.busName = "";
  ASSERT_TRUE(shorter.Save());
  // One NUL ends the name, 12 bytes hold the two versions and width, and one NUL is the empty
  // string: 26 + 1 + 12 + 1 = 40, against 55 for the earlier save.
  EXPECT_EQ(zelq::testing::FileContent(HostFile(kName)).size(), kName.size() + 1 + 12 + 1);
}

TEST(PrefsTest, AWindowsDirectoryBeyondAsciiStillSaves) {
  zelq::SetMachineSetting("windows.directory", "C:\\Syst\xC3\xA8me");  // UTF-8 in the settings
  SamplePrefs prefs;
  EXPECT_EQ(prefs.Path(), "C:\\Syst\xE8me\\" + kName);  // Windows-1252, as the program sees it
  prefs.width = 321;
  ASSERT_TRUE(prefs.Save());
  EXPECT_FALSE(std::filesystem::exists(HostFile(kName + ".new")));
  SamplePrefs again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.width, 321);
}

TEST(PrefsTest, AFileHeldWithoutDeleteSharingIsNotReplaced) {
  SamplePrefs prefs;
  ASSERT_TRUE(prefs.Save());
  const std::string saved = zelq::testing::FileContent(HostFile(kName));
  // Windows refuses to replace or delete a file while a handle opened without FILE_SHARE_DELETE is
  // held on it.
  HANDLE held = CreateFileA(prefs.Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  prefs.width = 999;
  EXPECT_FALSE(prefs.Save());
  EXPECT_EQ(zelq::testing::FileContent(HostFile(kName)), saved);
  EXPECT_FALSE(std::filesystem::exists(HostFile(kName + ".new")));
  CloseHandle(held);
  EXPECT_TRUE(prefs.Save());
}

TEST(PrefsTest, APathTooLongIsNeverUsed) {
  const std::string longName(250, 'p');  // "C:\Windows\" makes it 261
  SamplePrefs prefs(longName.c_str());
  EXPECT_EQ(prefs.Path(), "");
  EXPECT_FALSE(prefs.Load());
  EXPECT_FALSE(prefs.Save());
  // A path cut to 254 characters would keep 243 of the name after the 11 of the directory, so this
  // is the file a truncating save would leave.
  EXPECT_FALSE(std::filesystem::exists(zelq::testing::Root() / "Windows" / longName.substr(0, 243)));

  SamplePrefs longest(std::string(243, 'q').c_str());  // exactly 254
  EXPECT_EQ(longest.Path().size(), 254u);
  EXPECT_TRUE(longest.Save());
  EXPECT_TRUE(longest.Load());
}

}  // namespace
