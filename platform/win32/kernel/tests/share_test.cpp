// Share modes hold between handles of one process and of several, and a
// handle's claim ends with its process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "windows.h"
#include "zelq_test.h"

namespace {

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD sR = FILE_SHARE_READ, sRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
const char* const kFile = "C:\\Windows\\shared.prefs";

HANDLE Open(DWORD access, DWORD share) { return CreateFileA(kFile, access, share, nullptr, OPEN_ALWAYS, 0, nullptr); }

TEST(ShareModes, SecondOpenMustFitTheFirst) {
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, 0, R, sRW, false},  // the first denies reading
      {R, sR, R, sR, true},
      {R, sR, W, sRW, false},  // the first denies writing
      {R, sRW, W, sRW, true},
      {W, sR, R, sR, false},  // the second denies the writing the first does
      {W, sR, R, sRW, true},
      {RW, sRW, RW, sRW, true},
      {W, FILE_SHARE_WRITE, W, sRW, true},  // sharing writing only: reading and deleting denied
      {W, FILE_SHARE_WRITE, R, sRW, false},
      {R, sRW, W, FILE_SHARE_WRITE, false},  // the second denies the reading the first does
      {RW, 0, 0, 0, true},                   // no data access: neither checked nor restricting
      {0, 0, RW, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                      << c.share2);
    HANDLE first = Open(c.access1, c.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(c.access2, c.share2);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    HANDLE again = Open(c.access2, c.share2);  // the first's claim ended with it
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
  }
}

TEST(ShareModes, ViolationLeavesTheFileAlone) {
  HANDLE first = CreateFileA(kFile, RW, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(first, "keep", 4, &n, nullptr));
  EXPECT_EQ(CreateFileA(kFile, RW, sRW, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(GetFileSize(first, nullptr), 4u);  // not truncated by the refused open
  CloseHandle(first);
}

// A child process that opens the file and holds it until killed.
class Holder {
 public:
  Holder(DWORD access, DWORD share) {
    int ready[2];
    if (pipe(ready) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      HANDLE h = Open(access, share);
      char answer = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    opened_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~Holder() { Kill(); }
  bool opened() const { return opened_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

TEST(ShareModes, HoldAcrossProcessesUntilTheHolderDies) {
  Holder holder(RW, 0);
  ASSERT_TRUE(holder.opened());
  EXPECT_EQ(Open(R, sRW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA(kFile));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  holder.Kill();  // a crash: nothing closed the handle
  HANDLE h = Open(RW, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  Holder refused(R, sRW);  // and the other way round
  EXPECT_FALSE(refused.opened());
  refused.Kill();  // a forked child shares the parent's claims until it ends
  CloseHandle(h);
  Holder admitted(R, sRW);
  EXPECT_TRUE(admitted.opened());
}

}  // namespace
