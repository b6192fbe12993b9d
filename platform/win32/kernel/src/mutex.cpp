// Mutexes. A named one is a lock file in RunDir()/mutex: every handle holds a
// read lock on its own open file description (an OFD lock, so the kernel
// drops it when the holder ends, even by a crash), and whoever can take the
// write lock is alone and makes the mutex.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "sync_objects.h"
#include "win32/errors.h"
#include "zelq/ansi.h"
#include "zelq/file_lock.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace zelq {
namespace {

// Ownership, shared by the handles of one mutex in this process.
struct MutexState {
  std::mutex lock;
  DWORD owner = 0;
  uint32_t count = 0;
};

class MutexObject : public KernelObject {
 public:
  MutexObject(std::shared_ptr<MutexState> state, int lockFd) : state_(std::move(state)), fd_(lockFd) {}
  ~MutexObject() override {
    if (fd_ >= 0) close(fd_);
  }
  bool Release(DWORD thread) {
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->count == 0 || state_->owner != thread) return false;
    if (--state_->count == 0) state_->owner = 0;
    return true;
  }

 private:
  std::shared_ptr<MutexState> state_;
  int fd_;
};

// The states of the named mutexes this process holds handles to, by file.
struct NamedStates {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<MutexState>> states;
  std::shared_ptr<MutexState> For(const std::string& file) {
    std::lock_guard<std::mutex> g(lock);
    auto state = states[file].lock();
    if (!state) {
      state = std::make_shared<MutexState>();
      states[file] = state;
    }
    return state;
  }
};

NamedStates& Named() {
  static auto* n = new NamedStates;
  return *n;
}

// A file name for the object name: the name's own letters where they are
// safe, %XX for the other bytes, a hash when that grows too long. "Local\"
// is the session's own namespace, which the bare name is too.
std::string LockFileName(const std::u16string& name) {
  std::string utf8 = Utf8FromUtf16(name);
  std::string prefix = "n-";
  if (utf8.rfind("Local\\", 0) == 0) {
    utf8 = utf8.substr(6);
  } else if (utf8.rfind("Global\\", 0) == 0) {
    utf8 = utf8.substr(7);
    prefix = "g-";
  }
  std::string out = prefix;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (out.size() <= 200) return out;
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
  char buf[24];
  snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return prefix + "h-" + buf;
}

HANDLE CreateNamed(const std::u16string& name, BOOL initialOwner) {
  auto dir = RunDir() / "mutex";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto file = dir / LockFileName(name);
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(errno == EMFILE || errno == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The write lock is free only when no handle anywhere holds the name.
  // Turning it into a read lock is atomic, so a second creator never sees
  // the name free in between; it waits for that read lock instead.
  bool made = LockRange(fd, F_WRLCK, 0, 1, false);
  if (!LockRange(fd, F_RDLCK, 0, 1, true)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto state = Named().For(file.string());
  if (made) {  // a handle closing just now may have left its ownership behind
    std::lock_guard<std::mutex> g(state->lock);
    state->owner = initialOwner ? GetCurrentThreadId() : 0;
    state->count = initialOwner ? 1 : 0;
  }
  HANDLE h = InsertHandle(std::make_shared<MutexObject>(std::move(state), fd));
  // Opening an existing name succeeds with a handle and says so only through
  // the last error (initialOwner is then ignored): this is how single-
  // instance programs find an earlier copy of themselves, so the code must
  // be set on success too.
  SetLastError(made ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return h;
}

HANDLE CreateMutexFor(const char16_t* name, BOOL initialOwner) {
  if (name && *name) return CreateNamed(name, initialOwner);
  auto state = std::make_shared<MutexState>();
  if (initialOwner) {
    state->owner = GetCurrentThreadId();
    state->count = 1;
  }
  HANDLE h = InsertHandle(std::make_shared<MutexObject>(std::move(state), -1));
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace
}  // namespace zelq

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (!name) return zelq::CreateMutexFor(nullptr, initialOwner);
  return zelq::CreateMutexFor(zelq::Utf16FromAnsi(name).c_str(), initialOwner);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return zelq::CreateMutexFor(name, initialOwner);
}

BOOL ReleaseMutex(HANDLE h) {
  auto mutex = std::dynamic_pointer_cast<zelq::MutexObject>(zelq::ResolveHandle(h));
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the owning thread may release, once per acquire (mutexes count
  // recursive waits); anyone else gets ERROR_NOT_OWNER, not a silent success.
  if (!mutex->Release(GetCurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
