// Files of the simulated machine: dispositions, reading, writing, the file
// position, deleting, moving and attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "windows.h"
#include "zelq_test.h"

namespace fs = std::filesystem;
using zelq::testing::FileContent;
using zelq::testing::Root;

namespace {

// Drives the Win32 file calls with simulated paths such as C:\Windows\f.bin, and prepares and
// checks the same files directly on the host under Root(). Host gives the host path of a name in
// the Windows folder, so a result is not judged by the very calls being tested. Host names are
// compared in their exact case, which shows the spelling a call left behind, while the simulated
// names are found in any case. Larger tests run through tables of cases, and where a case may
// change the disk the folders are built anew for it.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Root() / "Windows"); }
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
    // Each case may create, empty or keep the file, so each starts from an empty folder.
    fs::remove_all(Root() / "Windows");
    fs::create_directories(Root() / "Windows");
    if (c.existing) std::ofstream(Host("f.bin")) << "old";
    // A value none of the cases expects: a successful open must set the last error itself, to
    // ERROR_SUCCESS or ERROR_ALREADY_EXISTS, and not leave the old one.
    SetLastError(12345);
    HANDLE h = CreateFileA("C:\\WINDOWS\\F.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before anything else, as later calls may change it.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // The existing file is found whatever the case; a new one takes the case given.
    fs::path file = Host(c.existing ? "f.bin" : "F.bin");
    EXPECT_EQ(fs::exists(file), c.content != nullptr);
    // Counting the entries catches a second file beside the first, such as a new F.bin next to the
    // existing f.bin.
    EXPECT_EQ(std::distance(fs::directory_iterator(Root() / "Windows"), fs::directory_iterator()), c.content ? 1 : 0);
    if (c.content) {
      EXPECT_EQ(FileContent(file), c.content);
    }
  }
}

TEST_F(Files, OpenFailuresNameTheirCause) {
  fs::create_directories(Host("Folder"));
  std::ofstream(Host("locked.bin")) << "keep";
  // Taking away the write permission on the host is what makes the file read-only to the simulated
  // machine.
  fs::permissions(Host("locked.bin"), fs::perms::owner_read | fs::perms::group_read);
  // C:\Windows\f.bin never exists here, yet its cases expect ERROR_INVALID_PARAMETER and not a
  // missing file: bad arguments are refused whether or not the file is there. Dispositions run
  // from 1 to 5, so 0 and 6 lie just outside.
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
  // CREATE_ALWAYS empties a file it may open; the refused one must not have done so first.
  EXPECT_EQ(FileContent(Host("locked.bin")), "keep");
  // None of the refused opens may leave a new file behind.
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
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u);

  char buffer[16] = {};
  // Five of the eleven bytes follow offset 6, so the read returns 5 although the buffer has room
  // for 16.
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "world");
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  // 11 - 5 = 6, where "world" begins.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  ASSERT_TRUE(WriteFile(h, "there!", 6, &n, nullptr));
  // Writing six bytes at 6 ended at 12, and 12 - 7 = 5, so the file is cut right after "hello".
  EXPECT_EQ(SetFilePointer(h, -7, nullptr, FILE_CURRENT), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  // Starts at a wrong value to show that the call writes the high part even when it is zero.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(h, &high), 5u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 8, nullptr, FILE_BEGIN), 8u);  // past the end
  ASSERT_TRUE(SetEndOfFile(h));                              // extends with zeros
  ASSERT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  // The length is given because the string would otherwise end at its first zero byte. The three
  // zeros fill offsets 5 to 7.
  EXPECT_EQ(FileContent(Host("data.bin")), std::string("hello\0\0\0", 8));
}

TEST_F(Files, FilePointerCarriesTheHighPart) {
  HANDLE h = CreateFileA("C:\\Windows\\big.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);  // 4 GiB + 16
  EXPECT_EQ(high, 1);
  // Moving the position does not change the file's size; setting the end here makes it 4 GiB + 16
  // bytes.
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 16u);
  EXPECT_EQ(sizeHigh, 1u);

  // Without the high part the distance is signed and the result must fit.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A low part of all ones is a success when the last error is 0.
  high = 0;
  // Must be cleared by the call: the value returned next equals INVALID_SET_FILE_POINTER, so only
  // the last error tells success from failure.
  SetLastError(7);
  // With a high part given, the low part is not a distance of -1 but the lower half of a 64-bit
  // number, here 4294967295.
  EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xFFFFFFFF), &high, FILE_BEGIN), 0xFFFFFFFFu);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(high, 0);

  // Before the start: refused, position unchanged.
  high = -1;
  // High part -1 and low part 0 make -4294967296, which lies before the start of the file.
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // The high part is read as well as written, so it has to be zero again for a move by nothing.
  high = 0;
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0xFFFFFFFFu);
  // 9 is none of FILE_BEGIN, FILE_CURRENT and FILE_END.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

TEST_F(Files, HandlesDoOnlyWhatTheirAccessAllows) {
  std::ofstream(Host("a.bin")) << "abc";
  // Both opens share reading and writing; without that the second would collide with the first.
  HANDLE reader = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE writer = CreateFileA("C:\\Windows\\a.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  char c;
  // Not zero, to show that a refused write sets the count to 0.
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
  // The writer has moved on to offset 1 while the reader is still at 0, so it reads the new X and
  // after it the old b.
  ASSERT_TRUE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'X');
  ASSERT_TRUE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'b');
  CloseHandle(reader);
  CloseHandle(writer);
  // A closed handle is refused as such, before its former access matters.
  EXPECT_FALSE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(reader, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, DeleteAndAttributes) {
  fs::create_directories(Host("Folder"));
  std::ofstream(Host("a.bin")) << "a";
  std::ofstream(Host("ro.bin")) << "r";
  // Owner read alone, with no write permission, shows up as FILE_ATTRIBUTE_READONLY below.
  fs::permissions(Host("ro.bin"), fs::perms::owner_read);

  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\FOLDER"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\A.BIN"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\ro.bin"),
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\Windows\\none.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing folder on the way is told apart from a missing last name, which gives
  // ERROR_FILE_NOT_FOUND.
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
  // A POSIX host lets a file be removed according to its folder's permissions, not its own, so the
  // refusal has to come from the simulated attribute.
  EXPECT_TRUE(fs::exists(Host("ro.bin")));

  HANDLE h = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  EXPECT_FALSE(DeleteFileA("C:\\Windows\\a.bin"));  // open without FILE_SHARE_DELETE
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(h);
  h = CreateFileA("C:\\Windows\\a.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  // The holder now shares deletion, so the delete goes through, and the name is gone from the host
  // while the handle is still open.
  EXPECT_TRUE(DeleteFileW(u"c:\\windows\\A.bin"));
  EXPECT_FALSE(fs::exists(Host("a.bin")));
  CloseHandle(h);
}

// What lies on the machine's drives: "path=content" for files, "path/" for
// folders.
std::set<std::string> Listing() {
  // Being sorted, two listings compare equal whatever order the host lists its folders in.
  std::set<std::string> out;
  for (const char* top : {"Windows", "drive_c", "drive_d"}) {
    // A drive without a host folder is left out, so its absence shows as a missing "drive_d/"
    // entry.
    if (!fs::exists(Root() / top)) continue;
    out.insert(std::string(top) + "/");
    for (const auto& e : fs::recursive_directory_iterator(Root() / top)) {
      std::string name = fs::relative(e.path(), Root()).string();
      // The content is part of the entry, so a file that keeps its name but changes its content
      // counts as one entry gone and another added.
      out.insert(e.is_directory() ? name + "/" : name + "=" + FileContent(e.path()));
    }
  }
  return out;
}

TEST_F(Files, MoveReplacesOnlyWhatItMay) {
  // Must match what the loop below builds for each case, which is checked before every move.
  const std::set<std::string> before{"Windows/",          "Windows/src.bin=new", "Windows/dst.bin=old",
                                     "Windows/ro.bin=ro", "Windows/Folder/",     "drive_c/",
                                     "drive_d/"};
  struct Case {
    const char* from;
    const char* to;
    DWORD flags;
    DWORD error;  // ERROR_SUCCESS: moved
    // Entries of the listing that the move takes away and those it brings. Both are empty for a
    // refused move, which must leave the drives exactly as they were.
    std::set<std::string> gone, added;
  } cases[] = {
      {"C:\\Windows\\SRC.bin",
       "c:\\windows\\DST.BIN",
       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
       ERROR_SUCCESS,
       {"Windows/src.bin=new", "Windows/dst.bin=old"},
       {"Windows/dst.bin=new"}},
      {"C:\\Windows\\src.bin", "C:\\Windows\\dst.bin", 0, ERROR_ALREADY_EXISTS, {}, {}},
      {"C:\\Windows\\src.bin",
       "C:\\Windows\\folder\\Moved.bin",
       0,
       ERROR_SUCCESS,
       {"Windows/src.bin=new"},
       {"Windows/Folder/Moved.bin=new"}},
      {"C:\\Windows\\src.bin",
       "C:\\Windows\\Src.BIN",
       0,
       ERROR_SUCCESS,
       {"Windows/src.bin=new"},
       {"Windows/Src.BIN=new"}},  // the same file takes the case given
      {"C:\\Windows\\ro.bin", "C:\\Windows\\ro2.bin", 0, ERROR_SUCCESS, {"Windows/ro.bin=ro"}, {"Windows/ro2.bin=ro"}},
      {"C:\\Windows\\Folder", "C:\\Windows\\Renamed", 0, ERROR_SUCCESS, {"Windows/Folder/"}, {"Windows/Renamed/"}},
      {"C:\\Windows\\src.bin",
       "D:\\src.bin",
       MOVEFILE_COPY_ALLOWED,
       ERROR_SUCCESS,
       {"Windows/src.bin=new"},
       {"drive_d/src.bin=new"}},
      {"C:\\Windows\\src.bin", "D:\\src.bin", 0, ERROR_NOT_SAME_DEVICE, {}, {}},
      {"C:\\Windows\\Folder", "D:\\Folder", MOVEFILE_COPY_ALLOWED, ERROR_NOT_SAME_DEVICE, {}, {}},
      {"C:\\Windows\\none.bin", "C:\\Windows\\x.bin", 0, ERROR_FILE_NOT_FOUND, {}, {}},
      {"C:\\Windows\\src.bin", "C:\\Windows\\none\\x.bin", 0, ERROR_PATH_NOT_FOUND, {}, {}},
      {"C:\\Windows\\src.bin", "C:\\Windows\\ro.bin", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, {}, {}},
      {"C:\\Windows\\src.bin", "C:\\Windows\\Folder", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, {}, {}},
      {"C:\\Windows\\Folder", "C:\\Windows\\dst.bin", MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, {}, {}},
      {"C:\\Windows", "C:\\Elsewhere", 0, ERROR_ACCESS_DENIED, {}, {}},  // the machine's own folders stay
      {"C:\\Windows\\src.bin", "D:\\", MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED, ERROR_ACCESS_DENIED, {}, {}},
      {"C:\\Windows\\src.bin", "C:\\Windows\\x.bin", MOVEFILE_DELAY_UNTIL_REBOOT, ERROR_INVALID_PARAMETER, {}, {}},
      {"C:\\Windows\\src.bin", nullptr, 0, ERROR_INVALID_PARAMETER, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << (c.to ? c.to : "(null)") << " flags " << c.flags);
    // A successful move changes the tree, so every case gets a new one. All three tops are
    // removed, since a move may cross from one drive to another.
    for (const char* top : {"Windows", "drive_c", "drive_d"}) fs::remove_all(Root() / top);
    fs::create_directories(Host("Folder"));
    fs::create_directories(Root() / "drive_c");
    fs::create_directories(Root() / "drive_d");
    std::ofstream(Host("src.bin")) << "new";
    std::ofstream(Host("dst.bin")) << "old";
    std::ofstream(Host("ro.bin")) << "ro";
    fs::permissions(Host("ro.bin"), fs::perms::owner_read);
    ASSERT_EQ(Listing(), before);

    SetLastError(12345);
    EXPECT_EQ(MoveFileExA(c.from, c.to, c.flags), c.error == ERROR_SUCCESS);
    // The last error is checked only for refused moves; after a success its value is left open.
    if (c.error != ERROR_SUCCESS) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // Replacing dst.bin, for instance, drops "Windows/src.bin=new" and "Windows/dst.bin=old" and
    // adds "Windows/dst.bin=new". The target keeps its own spelling although the call wrote
    // DST.BIN.
    std::set<std::string> expected = before;
    for (const std::string& g : c.gone) expected.erase(g);
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(Listing(), expected);
  }
}

TEST_F(Files, MoveRespectsOpenHandles) {
  std::ofstream(Host("src.bin")) << "new";
  std::ofstream(Host("dst.bin")) << "old";
  // The error depends on which end is held: a source that may not be deleted is a sharing
  // violation, a target that may not be replaced is access denied.
  struct Case {
    const char* held;
    DWORD share;
    DWORD error;
  } cases[] = {
      {"src.bin", FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
      {"dst.bin", FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    HANDLE h = CreateFileA((std::string("C:\\Windows\\") + c.held).c_str(), GENERIC_READ, c.share, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileExW(u"C:\\Windows\\src.bin", u"C:\\Windows\\dst.bin", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), c.error);
    // The refused move left both files in place, which the next case and the moves after the loop
    // depend on.
    EXPECT_EQ(FileContent(Host("dst.bin")), "old");
    CloseHandle(h);
  }
  // A holder that lets others delete does not stand in the way.
  HANDLE h = CreateFileA("C:\\Windows\\dst.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The source is held by nobody, so this plain move works even without a flag; dst.bin, which is
  // held, is replaced only in the next step.
  EXPECT_TRUE(MoveFileW(u"C:\\Windows\\src.bin", u"C:\\Windows\\gone.bin"));
  EXPECT_TRUE(MoveFileExW(u"C:\\Windows\\gone.bin", u"C:\\Windows\\dst.bin", MOVEFILE_REPLACE_EXISTING));
  // The name already leads to the new content while the handle on the old file is still open.
  EXPECT_EQ(FileContent(Host("dst.bin")), "new");
  EXPECT_FALSE(fs::exists(Host("src.bin")));
  CloseHandle(h);
}

TEST_F(Files, AnsiNamesAreWindows1252) {
  // In Windows-1252 the byte E9 is é and 80 is the euro sign, which Latin-1 would take for a
  // control character.
  HANDLE h = CreateFileA("C:\\Windows\\Caf\xE9 \x80.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(Host("Caf\xC3\xA9 \xE2\x82\xAC.txt")));  // UTF-8 on the host
  // Looking the file up with a capital É shows that case is ignored beyond ASCII too, and that the
  // wide call reaches the file the ANSI call made.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\CAF\u00C9 \u20AC.TXT"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

}  // namespace
