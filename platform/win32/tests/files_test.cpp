// Files of the simulated machine: dispositions, reading, writing, the file
// position, deleting and attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "windows.h"
#include "zelq_test.h"

namespace fs = std::filesystem;
using zelq::testing::FileContent;
using zelq::testing::Root;

namespace {

class Files : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Root() / "Windows"); }
  // Host path of what the tests open as C:\Windows\name. The name is used exactly as given, so on
  // a case-sensitive host its case matters here, unlike in the simulated calls.
  static fs::path Host(const char* name) { return Root() / "Windows" / name; }
};

TEST_F(Files, DispositionsOnMissingAndExistingFiles) {
  struct Case {
    DWORD disposition;
    bool existing;
    bool opens;
    DWORD error;          // last error after the call
    const char* content;  // of the file afterwards; null: no file
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "disposition " << c.disposition << (c.existing ? " existing" : " missing"));
    // Each case starts from an empty folder; a file left by the case before would change both the
    // disposition's outcome and the entry count below.
    fs::remove_all(Root() / "Windows");
    fs::create_directories(Root() / "Windows");
    if (c.existing) std::ofstream(Host("f.bin")) << "old";
    // A value that no row expects: it shows that a successful open sets the last error to
    // ERROR_SUCCESS and does not merely leave it alone.
    SetLastError(12345);
    HANDLE h = CreateFileA("C:\\WINDOWS\\F.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Checked first, before CloseHandle or another call can change the last error.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // The existing file is found whatever the case; a new one takes the case given.
    fs::path file = Host(c.existing ? "f.bin" : "F.bin");
    EXPECT_EQ(fs::exists(file), c.content != nullptr);
    // Counting the entries catches a second file that differs only in case: opening F.bin when
    // f.bin exists must still leave one entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(Root() / "Windows"), fs::directory_iterator()),
              c.content ? 1 : 0);
    if (c.content) {
      EXPECT_EQ(FileContent(file), c.content);
    }
  }
}

// A missing folder is ERROR_PATH_NOT_FOUND even for OPEN_ALWAYS, which creates files but not
// folders. Dispositions 0 and 6 lie just outside the valid range of 1 to 5.
TEST_F(Files, OpenFailuresNameTheirCause) {
  fs::create_directories(Host("Folder"));
  std::ofstream(Host("locked.bin")) << "keep";
  // With no write permission on the host the file counts as read-only. That refuses GENERIC_WRITE
  // and also CREATE_ALWAYS with mere read access, since it would empty the file.
  fs::permissions(Host("locked.bin"), fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"C:\\Windows\\Missing\\f.bin", GENERIC_READ, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\Windows\\Missing\\f.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {"C:\\Windows\\Folder", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\Windows\\locked.bin", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\Windows\\locked.bin", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"C:\\Windows\\f.bin", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},  // needs write access
      {"C:\\Windows\\f.bin", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
      {"C:\\Windows\\f.bin", GENERIC_READ, 6, ERROR_INVALID_PARAMETER},
      {"C:\\Windows\\f*.bin", GENERIC_READ, OPEN_ALWAYS, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    HANDLE h = CreateFileA(c.name, c.access, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name << " disposition " << c.disposition;
  }
  // A refused open must leave no trace: the locked file keeps its content, and no row has created
  // f.bin on the way to its error.
  EXPECT_EQ(FileContent(Host("locked.bin")), "keep");
  EXPECT_FALSE(fs::exists(Host("f.bin")));
  HANDLE h = CreateFileA("C:\\Windows\\locked.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);  // reading a read-only file is fine
  CloseHandle(h);
}

TEST_F(Files, ReadWriteSeekAndTruncateRoundTrip) {
  HANDLE h = CreateFileW(u"C:\\Windows\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // A move by 0 from the current position changes nothing and returns the position, here 11 after
  // writing 11 bytes.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u);

  char buffer[16] = {};
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  // Asks for 16 bytes with only 5 left after offset 6: a short read is a success, and n tells how
  // much arrived.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  // 11 - 5 = 6, the start of "world". Writing "there!" makes the file "hello there!", 12 bytes
  // with the position at 12; going back 7 gives 5, and cutting there leaves "hello".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  ASSERT_TRUE(WriteFile(h, "there!", 6, &n, nullptr));
  EXPECT_EQ(SetFilePointer(h, -7, nullptr, FILE_CURRENT), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  // Not 0 at first, so the check shows that the call writes the high part even when it is 0.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  // The move alone does not change the size; the file grows from 5 to 8 bytes only when
  // SetEndOfFile is called at this position.
  EXPECT_EQ(SetFilePointer(h, 8, nullptr, FILE_BEGIN), 8u);  // past the end
  ASSERT_TRUE(SetEndOfFile(h));                               // extends with zeros
  ASSERT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  // The length is given because a string made from the literal alone would stop at the first zero
  // byte.
  EXPECT_EQ(FileContent(Host("data.bin")), std::string("hello\0\0\0", 8));
}

TEST_F(Files, FilePointerCarriesTheHighPart) {
  HANDLE h = CreateFileA("C:\\Windows\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The high part goes both ways: it supplies the upper 32 bits of the distance and receives those
  // of the new position. Here 1 and 16 make 4294967312.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);  // 4 GiB + 16
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 16u);
  EXPECT_EQ(sizeHigh, 1u);

  // Without the high part the distance is signed and the result must fit.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A low part of all ones is a success when the last error is 0.
  high = 0;
  // INVALID_SET_FILE_POINTER is also 0xFFFFFFFF, so only the last error tells position 4294967295
  // from a failure. Starting at 7 shows that success resets it to 0.
  SetLastError(7);
  EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xFFFFFFFF), &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(high, 0);

  // Before the start: refused, position unchanged.
  high = -1;
  // High part -1 with low part 0 is a distance of -4294967296 from the start.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  high = 0;
  // A move by 0 reads the position back: still 4294967295, from the last move that succeeded.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0xFFFFFFFFu);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

TEST_F(Files, HandlesDoOnlyWhatTheirAccessAllows) {
  std::ofstream(Host("a.bin")) << "abc";
  // Both opens share reading and writing; otherwise the share mode of one would conflict with the
  // access of the other.
  HANDLE reader = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE writer = CreateFileA("C:\\Windows\\a.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char c;
  // Not 0 at first, so the check below shows that the refused write sets the count to 0.
  DWORD n = 5;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadFile(writer, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Each handle keeps its own position.
  ASSERT_TRUE(WriteFile(writer, "X", 1, &n, nullptr));
  // The reader is still at offset 0, although the writer has moved to 1. It therefore sees the new
  // 'X' there, and its next read goes on to 'b'.
  ASSERT_TRUE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'X');
  ASSERT_TRUE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'b');
  CloseHandle(reader);
  CloseHandle(writer);
  EXPECT_FALSE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(reader, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, DeleteAndAttributes) {
  fs::create_directories(Host("Folder"));
  std::ofstream(Host("a.bin")) << "a";
  std::ofstream(Host("ro.bin")) << "r";
  // Leaves only read permission, which must show up as FILE_ATTRIBUTE_READONLY and make
  // DeleteFileA refuse the file.
  fs::permissions(Host("ro.bin"), fs::perms::owner_read);

  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\FOLDER"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\A.BIN"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\ro.bin"),
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  // When only the last part of the name is missing the error is ERROR_FILE_NOT_FOUND; when a
  // folder before it is missing, it is ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\none.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\none\\a.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  struct Case {
    const char* name;
    DWORD error;
  } refused[] = {
      {"C:\\Windows\\none.bin", ERROR_FILE_NOT_FOUND},
      {"C:\\Windows\\none\\a.bin", ERROR_PATH_NOT_FOUND},
      {"C:\\Windows\\Folder", ERROR_ACCESS_DENIED},
      {"C:\\Windows\\ro.bin", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(DeleteFileA(c.name)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // On a POSIX host, removing a file depends on the permissions of its folder, not its own, so the
  // refusal has to come from the simulated call.
  EXPECT_TRUE(fs::exists(Host("ro.bin")));

  HANDLE h = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(DeleteFileA("C:\\Windows\\a.bin"));  // open without FILE_SHARE_DELETE
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  h = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  EXPECT_TRUE(DeleteFileW(u"c:\\windows\\A.bin"));
  // The name is gone from the host while h is still open, because this open shares deletion.
  EXPECT_FALSE(fs::exists(Host("a.bin")));
  CloseHandle(h);
}

TEST_F(Files, AnsiNamesAreWindows1252) {
  // In Windows-1252 the byte E9 is e with acute and 80 is the euro sign. The euro sign tells this
  // code page from Latin-1, where 80 is a control character.
  HANDLE h = CreateFileA("C:\\Windows\\Caf\xE9 \x80.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(Host("Caf\xC3\xA9 \xE2\x82\xAC.txt")));  // UTF-8 on the host
  // The capital form of the accented letter must find the file too, so matching without regard to
  // case covers more than ASCII.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\CAF\u00C9 \u20AC.TXT"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

}  // namespace
