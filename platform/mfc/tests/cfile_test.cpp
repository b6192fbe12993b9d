// CFile over the machine's files: its open flags, its exceptions and the
// byte operations the settings streams use.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "mfc/afx.h"
#include "zelq_test.h"

namespace fs = std::filesystem;
using zelq::testing::FileContent;
using zelq::testing::Root;

namespace {

// Runs f and answers the CFileException* it throws (owned), or null.
template <class F>
std::unique_ptr<CFileException, void (*)(CFileException*)> Thrown(F f) {
  // These exceptions are thrown by pointer and must be freed with Delete(), so the smart pointer
  // gets its own deleter.
  auto deleter = [](CFileException* e) {
    if (e) e->Delete();
  };
  // Only CFileException* is caught; anything else leaves Thrown and fails the test.
  try {
    f();
  } catch (CFileException* e) {
    return {e, deleter};
  }
  return {nullptr, deleter};
}

class CFileTest : public ::testing::Test {
 protected:
  // The current directory lets the tests use bare names, which must then resolve to C:\Windows.
  void SetUp() override {
    fs::create_directories(Root() / "Windows");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Windows"));
  }
  // The host's path of a file in the machine's C:\Windows, for checking results without going
  // through CFile.
  static fs::path Host(const char* name) { return Root() / "Windows" / name; }
};

TEST_F(CFileTest, OpenFlagsOnMissingAndExistingFiles) {
  // Create without truncating: a missing file is made, an existing one keeps its content, as the
  // two prefs rows below show.
  const UINT prefs = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::typeBinary;
  // Each row gives the flags, whether the file exists beforehand, the expected cause and the
  // content left behind. The last row combines two access modes, which is refused and leaves the
  // file as it was.
  struct Case {
    UINT flags;
    bool existing;
    int cause;            // CFileException::none when it opens
    const char* content;  // afterwards; null: no file
  } cases[] = {
      {CFile::modeRead, false, CFileException::fileNotFound, nullptr},
      {CFile::modeRead, true, CFileException::none, "old"},
      {CFile::modeReadWrite | CFile::typeBinary, false, CFileException::fileNotFound, nullptr},
      {CFile::modeCreate | CFile::modeReadWrite, false, CFileException::none, ""},
      {CFile::modeCreate | CFile::modeReadWrite, true, CFileException::none, ""},
      {prefs, false, CFileException::none, ""},
      {prefs, true, CFileException::none, "old"},
      {CFile::modeWrite | CFile::modeReadWrite, true, CFileException::genericException, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.flags << (c.existing ? " existing" : " missing"));
    // Removed for each row, so that a file left by the row before does not decide the outcome.
    fs::remove(Host("f.dvf"));
    // The temporary stream closes at the end of the statement, so "old" is written before Open.
    if (c.existing) std::ofstream(Host("f.dvf")) << "old";
    CFile file;
    CFileException error;
    BOOL opened = file.Open("f.dvf", c.flags, &error);
    EXPECT_EQ(opened, c.cause == CFileException::none);
    if (!opened) {
      EXPECT_EQ(error.m_cause, c.cause);
      // The exception names the full path although a relative one was opened.
      EXPECT_STREQ(error.m_strFileName, "C:\\Windows\\f.dvf");
    }
    // Also called on files that failed to open, where it must not throw.
    file.Abort();
    EXPECT_EQ(fs::exists(Host("f.dvf")), c.content != nullptr);
    if (c.content) {
      EXPECT_EQ(FileContent(Host("f.dvf")), c.content);
    }
  }
}

// A missing folder is reported as badPath and a missing file as fileNotFound. Open answers FALSE
// and fills the exception it was given, while the constructor that takes a name throws.
TEST_F(CFileTest, FailedOpenFillsTheExceptionAndTheThrowingFormThrowsIt) {
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open("C:\\Windows\\No Folder\\x.prefs", CFile::modeCreate | CFile::modeReadWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  EXPECT_FALSE(file.Open("missing.dvf", CFile::modeRead));  // no exception object: just FALSE

  auto thrown = Thrown([] { CFile f("missing.dvf", CFile::modeRead); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_cause, CFileException::fileNotFound);
  EXPECT_EQ(thrown->m_lOsError, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(thrown->m_strFileName, "C:\\Windows\\missing.dvf");
}

// A file opened without a share flag refuses a second opener even if that one shares everything.
// The second name differs in case only and must still mean the same file.
TEST_F(CFileTest, NoShareFlagKeepsEveryOtherOpenerOut) {
  const UINT stream = 0x3000 | CFile::modeReadWrite | CFile::typeBinary;  // how the settings streams open
  CFile first;
  ASSERT_TRUE(first.Open("ZELQ FW Dorvel Prefs.prefs", stream));
  CFile second;
  CFileException error;
  EXPECT_FALSE(second.Open("zelq fw dorvel prefs.PREFS", CFile::modeRead | CFile::shareDenyNone, &error));
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_SHARING_VIOLATION));
  // Closing releases the share, so the same open now succeeds.
  first.Close();
  EXPECT_TRUE(second.Open("zelq fw dorvel prefs.PREFS", CFile::modeRead | CFile::shareDenyNone));

  CFile reader1, reader2, writer;
  second.Close();
  EXPECT_TRUE(reader1.Open("ZELQ FW Dorvel Prefs.prefs", CFile::modeRead | CFile::shareDenyWrite));
  EXPECT_TRUE(reader2.Open("ZELQ FW Dorvel Prefs.prefs", CFile::modeRead | CFile::shareDenyWrite));
  // Sharing must suit both sides: the writer denies nothing, but the two readers deny writing.
  EXPECT_FALSE(writer.Open("ZELQ FW Dorvel Prefs.prefs", CFile::modeWrite | CFile::shareDenyNone));
}

TEST_F(CFileTest, BytesRoundTrip) {
  CFile file;
  ASSERT_TRUE(file.Open("..\\Windows\\.\\round.dvf", CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
  // The path is made absolute and its dot parts are resolved.
  EXPECT_STREQ(file.GetFilePath(), "C:\\Windows\\round.dvf");
  // Four letters, a zero byte and two more bytes make 7; the explicit length carries the write
  // past the zero.
  file.Write("ZELQ\0\x01\x02", 7);
  EXPECT_EQ(file.GetPosition(), 7u);
  EXPECT_EQ(file.GetLength(), 7u);
  file.SeekToBegin();
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), std::string("ZELQ\0\x01\x02", 7));
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);  // at the end
  // From the end at 7, three back is 4.
  EXPECT_EQ(file.Seek(-3, CFile::current), 4u);
  EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
  // The position was 2; setting the length moves it to the new end, 4.
  file.SetLength(4);
  EXPECT_EQ(file.GetPosition(), 4u);
  EXPECT_EQ(file.SeekToEnd(), 4u);
  // Written at position 4, right after the four bytes that were kept, which leaves "ZELQ!".
  file.Write("!", 1);
  file.Flush();
  file.Close();
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  EXPECT_EQ(FileContent(Host("round.dvf")), "ZELQ!");
}

// Once a file is open, failures are thrown rather than returned, each with its own cause.
TEST_F(CFileTest, FailuresOfAnOpenFileThrow) {
  std::ofstream(Host("r.dvf")) << "data";
  CFile reader("r.dvf", CFile::modeRead);
  auto thrown = Thrown([&] { reader.Write("x", 1); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_cause, CFileException::accessDenied);
  EXPECT_STREQ(thrown->m_strFileName, "C:\\Windows\\r.dvf");

  // A position before the start of the file is refused.
  thrown = Thrown([&] { reader.Seek(-1, CFile::begin); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_cause, CFileException::badSeek);

  reader.Close();
  char c;
  // After Close, reading throws invalidFile, whereas Close and Flush pass quietly.
  thrown = Thrown([&] { reader.Read(&c, 1); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_cause, CFileException::invalidFile);
  reader.Close();  // closing a closed file does nothing
  reader.Flush();

  // A full disk: the machine's file is the host's always-full device.
  fs::create_symlink("/dev/full", Host("full.dvf"));
  // Opening succeeds; it is the write that fails.
  CFile full("full.dvf", CFile::modeReadWrite);
  thrown = Thrown([&] { full.Write("abc", 3); });
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(thrown->m_cause, CFileException::diskFull);
  EXPECT_EQ(thrown->m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
}

TEST_F(CFileTest, DestructionClosesAndReleasesTheShare) {
  {
    // Holds the file without sharing until the end of the block, where only the destructor closes
    // it.
    CFile file("held.prefs", CFile::modeCreate | CFile::modeReadWrite);
    CFile other;
    EXPECT_FALSE(other.Open("held.prefs", CFile::modeRead | CFile::shareDenyNone));
  }
  CFile again;
  EXPECT_TRUE(again.Open("held.prefs", CFile::modeReadWrite));
  HANDLE raw = CreateFileA("raw.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  { CFile wrapper(raw); }  // a wrapped handle stays open
  DWORD n;
  char c;
  // The new file is empty, and a read at the end still answers TRUE with 0 bytes, so success shows
  // that the handle is open.
  EXPECT_TRUE(ReadFile(raw, &c, 1, &n, nullptr));
  CloseHandle(raw);
}

}  // namespace
