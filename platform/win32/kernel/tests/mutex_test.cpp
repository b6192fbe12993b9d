// Named mutexes as the programs use them to run once per machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <thread>

#include "process_fixture.h"
#include "windows.h"
#include "zelq/process.h"
#include "zelq_test.h"

namespace {

using zelq::testing::Fifo;

// CreateMutex and what it said about the name.
struct Created {
  HANDLE h;
  DWORD error;
};
Created Create(const char* name, BOOL owner = FALSE) {
  SetLastError(ERROR_ALREADY_EXISTS);  // a stale code must not survive a fresh creation
  HANDLE h = CreateMutexA(nullptr, owner, name);
  return {h, GetLastError()};
}

// What creating a name says, leaving nothing open.
DWORD Probe(const char* name) {
  Created c = Create(name);
  EXPECT_NE(c.h, nullptr);
  CloseHandle(c.h);
  return c.error;
}

TEST(Mutex, ANameExistsWhileAHandleIsOpen) {
  Created first = Create("ZELQFireWireDorvelRunOnceName");
  ASSERT_NE(first.h, nullptr);
  EXPECT_EQ(first.error, static_cast<DWORD>(ERROR_SUCCESS));
  Created second = Create("ZELQFireWireDorvelRunOnceName");
  ASSERT_NE(second.h, nullptr);
  EXPECT_NE(second.h, first.h);
  EXPECT_EQ(second.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  EXPECT_EQ(Probe("zelqfirewiredorvelrunoncename"), static_cast<DWORD>(ERROR_SUCCESS));  // case counts
  SetLastError(ERROR_ALREADY_EXISTS);
  HANDLE wide = CreateMutexW(nullptr, FALSE, u"ZELQFireWireDorvelRunOnceName");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Probe("Local\\ZELQFireWireDorvelRunOnceName"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Probe("Global\\ZELQFireWireDorvelRunOnceName"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Probe("a/b\\..\\c:*?"), static_cast<DWORD>(ERROR_SUCCESS));  // any text is a name
  EXPECT_EQ(Probe(std::string(300, 'n').c_str()), static_cast<DWORD>(ERROR_SUCCESS));

  // The name lives while any handle is open, not only the first.
  CloseHandle(first.h);
  EXPECT_EQ(Probe("ZELQFireWireDorvelRunOnceName"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second.h);
  CloseHandle(wide);
  Created again = Create("ZELQFireWireDorvelRunOnceName");
  EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again.h);

  for (const char* unnamed : {static_cast<const char*>(nullptr), ""}) {
    Created a = Create(unnamed), b = Create(unnamed);
    EXPECT_EQ(a.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(b.error, static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(a.h);
    CloseHandle(b.h);
  }
}

TEST(Mutex, OnlyTheOwnerReleases) {
  Created owned = Create("SETUP_ZELQBUS_MUTEX", TRUE);
  Created other = Create("SETUP_ZELQBUS_MUTEX", TRUE);  // exists: not owned by asking again
  EXPECT_EQ(other.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  BOOL fromThread = TRUE;
  DWORD threadError = 0;
  std::thread([&] {
    fromThread = ReleaseMutex(owned.h);
    threadError = GetLastError();
  }).join();
  EXPECT_FALSE(fromThread);
  EXPECT_EQ(threadError, static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(other.h));  // one mutex behind both handles
  EXPECT_FALSE(ReleaseMutex(owned.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  Created free = Create(nullptr, FALSE);
  EXPECT_FALSE(ReleaseMutex(free.h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : {owned.h, other.h, free.h, event}) CloseHandle(h);
}

// A second program of the machine holding the name, until it is killed.
class Holder {
 public:
  explicit Holder(const std::string& name) : fifo_("holder-" + std::to_string(count_++)) {
    zelq::MapImage("holder.exe", zelq::testing::HelperPath("win32_mutex_holder"));
    std::string line = "holder \"" + name + "\" \"" + fifo_.path() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
    if (started_) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, info_.dwProcessId, 0));
  }
  ~Holder() {
    if (!started_) return;
    Kill();
    close(pidfd_);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  // "created" or "exists" once it holds a handle; empty if it died first.
  std::string Answer() { return started_ ? fifo_.ReadLine(pidfd_) : ""; }
  void Kill() {
    kill(static_cast<pid_t>(info_.dwProcessId), SIGKILL);
    EXPECT_EQ(WaitForSingleObject(info_.hProcess, zelq::testing::kHangGuardMs), WAIT_OBJECT_0);
  }

 private:
  static inline int count_ = 0;
  Fifo fifo_;
  PROCESS_INFORMATION info_{};
  bool started_ = false;
  int pidfd_ = -1;
};

TEST(Mutex, AnotherProgramsHandleCountsUntilItDies) {
  Holder holder("AUTOLAUNCH_MUTEX");
  ASSERT_EQ(holder.Answer(), "created");
  Created mine = Create("AUTOLAUNCH_MUTEX");
  ASSERT_NE(mine.h, nullptr);
  EXPECT_EQ(mine.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(mine.h);

  // Killed, its handle goes with it.
  holder.Kill();
  mine = Create("AUTOLAUNCH_MUTEX");
  EXPECT_EQ(mine.error, static_cast<DWORD>(ERROR_SUCCESS));

  // And the other way round: a second program finds ours.
  Holder second("AUTOLAUNCH_MUTEX");
  EXPECT_EQ(second.Answer(), "exists");
  CloseHandle(mine.h);
  // Our handle is gone, its is not.
  Created third = Create("AUTOLAUNCH_MUTEX");
  EXPECT_EQ(third.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(third.h);
}

}  // namespace
