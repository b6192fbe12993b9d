// The desktop's record files.
#include "desktop_store.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "desktop_index.h"
#include "zelq/file_lock.h"
#include "zelq/machine.h"

namespace zelq::desktop {
namespace {

// Whole-file reads and writes that survive signals and short counts.
bool ReadAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string WindowFile(uint64_t handle) {
  char name[32];
  std::snprintf(name, sizeof name, "%016" PRIx64 ".win", handle);
  return name;
}

std::filesystem::path ProcessFile(const std::filesystem::path& folder, uint32_t pid) {
  return folder / (std::to_string(pid) + ".proc");
}

// Opens a record for reading. Any program of the user can put anything in
// the folder: a link, a pipe that would hold the open forever, a device.
// Only a plain file is a record.
int OpenRecord(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ReadFile(const std::filesystem::path& path, void* data, size_t size) {
  int fd = OpenRecord(path);
  if (fd < 0) return false;
  bool ok = ReadAll(fd, data, size);
  close(fd);
  return ok;
}

// Puts the new file in the old one's place by exchanging the two, then
// drops the old: a rename over an existing file has some file systems write
// the new file's data out first, milliseconds a record (several make up a
// window's start), for records that do not outlive the session anyway.
// False, nothing changed, when there is no old regular file to exchange
// with or the file system cannot exchange.
bool SwapIn(const std::filesystem::path& tmp, const std::filesystem::path& path) {
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) return false;
  if (unlink(tmp.c_str()) == 0) return true;
  // Not a file that was there (a directory): back where it was.
  if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) return false;
  return false;
}

// Replaces the file with the bytes: a reader sees the old file or the new one.
bool ReplaceFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(getpid());
  // Whatever has that name (an earlier writer's leftover, a planted link) goes.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data, size);
  close(fd);
  if (ok && SwapIn(tmp, path)) return true;
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

}  // namespace

std::u16string WindowRecord::Title() const { return {title, std::min<size_t>(titleLength, kTitleUnits)}; }
std::u16string WindowRecord::ClassName() const { return {className, std::min<size_t>(classLength, kClassUnits)}; }

void WindowRecord::SetTitle(const std::u16string& text) {
  std::memset(title, 0, sizeof title);
  titleLength = static_cast<uint32_t>(text.size());
  std::copy_n(text.data(), std::min(text.size(), kTitleUnits), title);
}

void WindowRecord::SetClassName(const std::u16string& text) {
  std::memset(className, 0, sizeof className);
  classLength = static_cast<uint32_t>(text.size());
  std::copy_n(text.data(), std::min(text.size(), kClassUnits), className);
}

bool WindowRecord::TitleIs(const std::u16string& text) const {
  return titleLength <= kTitleUnits && text.size() == titleLength && std::equal(text.begin(), text.end(), title);
}

std::filesystem::path Folder() {
  std::filesystem::path dir = RunDir() / "desktop";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return dir;
  return dir;
}

bool ReadWindow(const std::filesystem::path& folder, uint64_t handle, WindowRecord* out) {
  if (!ReadFile(folder / WindowFile(handle), out, sizeof *out)) return false;
  return out->magic == kWindowMagic && out->version == kRecordVersion && out->handle == handle;
}

bool WriteWindow(const std::filesystem::path& folder, const WindowRecord& record) {
  return ChangeIndexed(folder, record.handle, &record,
                       [&] { return ReplaceFile(folder / WindowFile(record.handle), &record, sizeof record); });
}

void RemoveWindow(const std::filesystem::path& folder, uint64_t handle) {
  ChangeIndexed(folder, handle, nullptr, [&] {
    unlink((folder / WindowFile(handle)).c_str());
    return true;
  });
}

std::vector<WindowRecord> AllWindows(const std::filesystem::path& folder) {
  std::vector<WindowRecord> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() != 20 || name.compare(16, 4, ".win") != 0) continue;
    uint64_t handle = std::strtoull(name.substr(0, 16).c_str(), nullptr, 16);
    WindowRecord r;
    if (ReadWindow(folder, handle, &r)) out.push_back(r);
  }
  closedir(dir);
  return out;
}

bool ProcessAlive(const std::filesystem::path& folder, uint32_t pid, uint64_t nonce) {
  int fd = OpenRecord(ProcessFile(folder, pid));
  if (fd < 0) return false;
  ProcessRecord r;
  bool alive = false;
  if (ReadAll(fd, &r, sizeof r) && r.magic == kProcessMagic && r.nonce == nonce && r.pid == pid) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    // Someone holds the lock: the owner, as nobody else takes it.
    alive = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  }
  close(fd);
  return alive;
}

std::vector<ProcessRecord> LiveProcesses(const std::filesystem::path& folder) {
  std::vector<ProcessRecord> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() < 6 || name.compare(name.size() - 5, 5, ".proc") != 0) continue;
    ProcessRecord r;
    if (!ReadFile(folder / name, &r, sizeof r) || r.magic != kProcessMagic) continue;
    if (ProcessAlive(folder, r.pid, r.nonce)) out.push_back(r);
  }
  closedir(dir);
  return out;
}

std::filesystem::path SocketPath(const std::filesystem::path& folder, uint32_t pid) {
  return folder / (std::to_string(pid) + ".sock");
}

std::optional<uint64_t> TakeNumbers(const std::filesystem::path& folder, int slot, uint64_t count, uint64_t atLeast) {
  int fd = open((folder / "counters").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return std::nullopt;
  off_t at = static_cast<off_t>(slot) * 8;
  std::optional<uint64_t> result;
  if (LockRange(fd, F_WRLCK, at, 8, true)) {
    uint64_t value = 0;
    if (pread(fd, &value, sizeof value, at) != static_cast<ssize_t>(sizeof value)) value = 0;
    value = std::max(value, atLeast);
    uint64_t next = value + count;
    if (pwrite(fd, &next, sizeof next, at) == static_cast<ssize_t>(sizeof next)) result = value;
    LockRange(fd, F_UNLCK, at, 8, false);
  }
  close(fd);
  return result;
}

std::unique_ptr<ProcessLock> ProcessLock::Take(const std::filesystem::path& folder) {
  int fd = open(ProcessFile(folder, static_cast<uint32_t>(getpid())).c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  // A file left by an earlier process of our id is stale: its lock went with it.
  if (!LockRange(fd, F_WRLCK, 0, 1, false)) {
    close(fd);
    return nullptr;
  }
  ProcessRecord r;
  r.pid = static_cast<uint32_t>(getpid());
  r.uid = static_cast<uint32_t>(getuid());
  if (getrandom(&r.nonce, sizeof r.nonce, 0) != static_cast<ssize_t>(sizeof r.nonce)) r.nonce ^= 0x9E3779B97F4A7C15ull;
  r.nonce |= 1;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ProcessLock>(new ProcessLock(fd, r.nonce));
}

ProcessLock::~ProcessLock() { close(fd_); }

void WriteForeground(const std::filesystem::path& folder, uint64_t handle) {
  ReplaceFile(folder / "foreground", &handle, sizeof handle);
}

uint64_t ReadForeground(const std::filesystem::path& folder) {
  uint64_t handle = 0;
  return ReadFile(folder / "foreground", &handle, sizeof handle) ? handle : 0;
}

}  // namespace zelq::desktop
