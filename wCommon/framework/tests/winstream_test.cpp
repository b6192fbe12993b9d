/*
 * Exercises a file stream against real files. The stream is given a Windows-style path, while
 * FileBytes reads the same file through the host path under the test root, so written bytes are
 * checked without the stream's own reader. The tests cover which open flags create, keep or empty
 * a file, what repeated Open and Close calls do, and how two streams compete for one path.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "WinStream.h"
#include "zelq_test.h"

namespace {

std::string HostPath(const char* name) { return (zelq::testing::Root() / "Windows" / name).string(); }
std::string WinPath(const char* name) { return std::string("C:\\Windows\\") + name; }

std::vector<uint8_t> FileBytes(const char* name) {
  std::ifstream in(HostPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WinStream, OpenFlagsDecideCreationAndTruncation) {
  std::string path = WinPath("prefs.bin");
  {
    WinStream missing(path.c_str(), 0);  // a file to load must exist
    EXPECT_EQ(missing.Open(3), 0);
  }
  {
    WinStream created(path.c_str(), 0x1000);
    ASSERT_NE(created.Open(3), 0);
    EXPECT_TRUE(created.AtEnd());  // just created: empty
    created.WriteInt(-2);
    created.WriteCString("Main");
  }  // destructor flushes and closes
  // The int is stored as four little-endian bytes and the string with its terminating zero: 4 + 5
  // = 9, the length the next block expects.
  EXPECT_EQ(FileBytes("prefs.bin"), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 'M', 'a', 'i', 'n', 0}));
  {
    WinStream kept(path.c_str(), 0x3000);  // prefs: keep what is there
    ASSERT_NE(kept.Open(3), 0);
    EXPECT_EQ(kept.GetLength(), 9u);
    EXPECT_EQ(kept.ReadInt(), -2);
    char name[256];
    EXPECT_EQ(kept.ReadCString(name, sizeof name), 5);
    EXPECT_STREQ(name, "Main");
    EXPECT_TRUE(kept.AtEnd());
  }
  {
    WinStream emptied(path.c_str(), 0x1000);
    ASSERT_NE(emptied.Open(3), 0);
    EXPECT_EQ(emptied.GetLength(), 0u);
  }
}

TEST(WinStream, SecondOpenKeepsTheFileAndPosition) {
  std::string path = WinPath("twice.bin");
  WinStream s(path.c_str(), 0x1000);
  ASSERT_EQ(s.Open(3), 3);
  s.WriteShort(0x1234);
  // A fresh open with 0x1000 would empty the file; the position still being 2, after one short,
  // shows that this call did not start over.
  EXPECT_EQ(s.Open(3), 3);
  EXPECT_EQ(s.GetPosition(), 2u);
  s.Close();
  EXPECT_EQ(s.IsOpen(), 0);
  s.Close();  // closing a closed stream does nothing
}

TEST(WinStream, OpenStreamExcludesOtherOpeners) {
  std::string path = WinPath("locked.bin");
  WinStream first(path.c_str(), 0x1000);
  ASSERT_NE(first.Open(3), 0);
  WinStream second(path.c_str(), 0x3000);
  EXPECT_EQ(second.Open(3), 0);
  first.Close();
  // A stream whose Open failed can be opened again once the other has closed.
  EXPECT_NE(second.Open(3), 0);
}

}  // namespace
