#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "device_internal.h"
#include "share_modes.h"
#include "sync_objects.h"
#include "text_out.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "zelq/machine.h"
#include "zelq/paths.h"
#include "zelq/text.h"

namespace zelq {
namespace {

// An open file of the machine.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, unsigned access, std::unique_ptr<ShareClaim> claim)
      : fd_(fd), access_(access), claim_(std::move(claim)) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }
  bool Allows(unsigned access) const { return (access_ & access) == access; }
  // Whether the file changed through this handle since it was last flushed
  // (made or emptied by the opening counts): a flush with nothing to write
  // skips the disk, which can take many milliseconds.
  void Changed() { changed_ = true; }
  bool TakeChanged() { return std::exchange(changed_, false); }

 private:
  int fd_;
  unsigned access_;
  bool changed_ = false;
  std::unique_ptr<ShareClaim> claim_;
};

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The read-only attribute is the owner's missing write permission, which
// holds even for a superuser.
bool ReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

unsigned AccessOf(DWORD rights) {
  unsigned access = 0;
  if (rights & (GENERIC_READ | GENERIC_ALL)) access |= kShareRead;
  if (rights & (GENERIC_WRITE | GENERIC_ALL)) access |= kShareWrite;
  if (rights & GENERIC_ALL) access |= kShareDelete;
  return access;
}

HANDLE Fail(uint32_t error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

HANDLE OpenFile(const std::string& name, DWORD rights, DWORD share, DWORD disposition) {
  unsigned access = AccessOf(rights);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & kShareWrite)))
    return Fail(ERROR_INVALID_PARAMETER);
  ResolvedPath path;
  uint32_t error = 0;
  if (!ResolveWindowsPath(name, &path, &error)) return Fail(error);
  if (!path.parentExists) return Fail(ERROR_PATH_NOT_FOUND);

  ShareGuard guard;
  // A file that is there is opened first and then looked at, rather than
  // looked up by name twice; the checks below stand on what was opened.
  const bool truncating = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  int mode = (access & kShareWrite) ? ((access & kShareRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  const int existingMode = truncating && !(access & kShareWrite) ? O_RDWR : mode;
  constexpr int kAlways = O_CLOEXEC | O_NOCTTY;
  struct stat st;
  int fd = disposition == CREATE_NEW ? -1 : open(path.host.c_str(), existingMode | kAlways);
  bool existed;
  if (fd >= 0) {
    existed = fstat(fd, &st) == 0;
    if (!existed) {
      error = ErrorFromErrno(errno);
      close(fd);
      return Fail(error);
    }
  } else {
    existed = stat(path.host.c_str(), &st) == 0;
  }
  auto refuse = [&fd](uint32_t why) {
    if (fd >= 0) close(fd);
    return Fail(why);
  };
  // A folder opened as a file is "access denied", not "not a file": the
  // platform opens folders only with a flag the programs never pass.
  if (existed && S_ISDIR(st.st_mode)) return refuse(ERROR_ACCESS_DENIED);
  if (existed && disposition == CREATE_NEW) return refuse(ERROR_FILE_EXISTS);
  if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING))
    return refuse(ERROR_FILE_NOT_FOUND);
  bool truncate = existed && truncating;
  if (existed && ReadOnly(st) && (truncate || (access & kShareWrite))) return refuse(ERROR_ACCESS_DENIED);

  if (fd < 0) {
    if (existed) mode = existingMode;
    fd = open(path.host.c_str(), mode | kAlways | (existed ? 0 : O_CREAT | O_EXCL), 0666);
    if (fd < 0) return Fail(ErrorFromErrno(errno));
    if (fstat(fd, &st) != 0) {
      error = ErrorFromErrno(errno);
      close(fd);
      return Fail(error);
    }
  }
  auto claim = ShareClaim::Take(guard, IdentityOf(st), access, share, &error);
  if (!claim) {
    close(fd);
    if (!existed) unlink(path.host.c_str());
    return Fail(error);
  }
  if (truncate && ftruncate(fd, 0) != 0) {
    error = ErrorFromErrno(errno);
    close(fd);
    return Fail(error);
  }
  // CREATE_ALWAYS and OPEN_ALWAYS succeed either way and tell an existing
  // file apart only through the last error, which is set on success here.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  auto file = std::make_shared<FileObject>(fd, access, std::move(claim));
  if (!existed || truncate) file->Changed();
  return InsertHandle(std::move(file));
}

// "\\.\NAME" -> NAME; empty for any other name.
std::string DeviceName(const std::string& path) {
  if (path.size() > 4 && path[0] == '\\' && path[1] == '\\' && path[2] == '.' && path[3] == '\\') return path.substr(4);
  return {};
}

HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
  std::string device = DeviceName(name);
  if (!device.empty()) {
    uint32_t error = 0;
    auto object = OpenDevice(device, &error);
    if (!object) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    return InsertHandle(object);
  }
  return OpenFile(name, access, share, disposition);
}

// The file of a handle that allows access, or null with the last error set.
std::shared_ptr<FileObject> FileOf(HANDLE handle, unsigned access) {
  auto file = std::dynamic_pointer_cast<FileObject>(ResolveHandle(handle));
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!file->Allows(access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// The file of a synchronous read or write, or null with the last error set.
std::shared_ptr<FileObject> FileForTransfer(HANDLE handle, const void* buffer, DWORD count, LPOVERLAPPED overlapped,
                                            unsigned access) {
  if (overlapped || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FileOf(handle, access);
}

// Finds an existing file or folder by a caller's name; false with the last
// error set.
template <class C>
bool FindExisting(const C* name, ResolvedPath* path, struct stat* st) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  uint32_t error = 0;
  if (!ResolveWindowsPath(Utf8FromCaller(name), path, &error)) {
    SetLastError(error);
    return false;
  }
  if (!path->exists || stat(path->host.c_str(), st) != 0) {
    SetLastError(path->parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

template <class C>
BOOL Delete(const C* name) {
  ShareGuard guard;
  ResolvedPath path;
  struct stat st;
  if (!FindExisting(name, &path, &st)) return FALSE;
  // A read-only file cannot be deleted until the attribute is cleared,
  // unlike on a POSIX system where only the folder's rights count.
  if (S_ISDIR(st.st_mode) || ReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  uint32_t error = 0;
  // Deleting a file that is open without FILE_SHARE_DELETE fails with a
  // sharing violation; an open file cannot just lose its name as here.
  auto claim = ShareClaim::Take(guard, IdentityOf(st), kShareDelete, kShareRead | kShareWrite | kShareDelete, &error);
  if (!claim) {
    SetLastError(error);
    return FALSE;
  }
  if (unlink(path.host.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

// The folders the path mapping stands on: the drives and the Windows
// directory lie right in the machine root.
bool IsMachineFolder(const std::filesystem::path& host) {
  std::error_code ec;
  return std::filesystem::equivalent(host.parent_path(), MachineRoot(), ec);
}

// The drive letter of a resolved Windows path.
char DriveOf(const ResolvedPath& path) { return path.windows.empty() ? 0 : path.windows[0]; }

// Makes a rename in `folder` durable.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

BOOL Refuse(uint32_t error) {
  SetLastError(error);
  return FALSE;
}

template <class C>
BOOL Move(const C* from, const C* to, DWORD flags) {
  constexpr DWORD kKnown = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
  if (!to || (flags & ~kKnown)) return Refuse(ERROR_INVALID_PARAMETER);
  ShareGuard guard;
  ResolvedPath source;
  struct stat sourceSt;
  if (!FindExisting(from, &source, &sourceSt)) return FALSE;
  ResolvedPath target;
  uint32_t error = 0;
  if (!ResolveWindowsPath(Utf8FromCaller(to), &target, &error)) return Refuse(error);
  if (!target.parentExists) return Refuse(ERROR_PATH_NOT_FOUND);
  if (IsMachineFolder(source.host) || IsMachineFolder(target.host)) return Refuse(ERROR_ACCESS_DENIED);
  bool folder = S_ISDIR(sourceSt.st_mode);
  if (DriveOf(source) != DriveOf(target) && (folder || !(flags & MOVEFILE_COPY_ALLOWED)))
    return Refuse(ERROR_NOT_SAME_DEVICE);

  std::filesystem::path destination = target.host;
  std::unique_ptr<ShareClaim> targetClaim;
  struct stat targetSt;
  if (target.exists && stat(target.host.c_str(), &targetSt) == 0) {
    if (targetSt.st_dev == sourceSt.st_dev && targetSt.st_ino == sourceSt.st_ino) {
      // The same file under another case: it takes the name as given.
      destination = target.host.parent_path() / target.windows.substr(target.windows.rfind('\\') + 1);
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Refuse(ERROR_ALREADY_EXISTS);
      if (folder || S_ISDIR(targetSt.st_mode) || ReadOnly(targetSt)) return Refuse(ERROR_ACCESS_DENIED);
      targetClaim =
          ShareClaim::Take(guard, IdentityOf(targetSt), kShareDelete, kShareRead | kShareWrite | kShareDelete, &error);
      // Replacing a file that is open reports "access denied", not the sharing
      // violation a delete of it would.
      if (!targetClaim) return Refuse(error == ERROR_SHARING_VIOLATION ? ERROR_ACCESS_DENIED : error);
    }
  }
  auto sourceClaim =
      ShareClaim::Take(guard, IdentityOf(sourceSt), kShareDelete, kShareRead | kShareWrite | kShareDelete, &error);
  if (!sourceClaim) return Refuse(error);
  if (rename(source.host.c_str(), destination.c_str()) != 0) return Refuse(ErrorFromErrno(errno));
  if (flags & MOVEFILE_WRITE_THROUGH) {
    SyncFolder(destination.parent_path());
    if (source.host.parent_path() != destination.parent_path()) SyncFolder(source.host.parent_path());
  }
  return TRUE;
}

template <class C>
DWORD Attributes(const C* name) {
  ResolvedPath path;
  struct stat st;
  if (!FindExisting(name, &path, &st)) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return FILE_ATTRIBUTE_ARCHIVE | (ReadOnly(st) ? FILE_ATTRIBUTE_READONLY : 0);
}

}  // namespace
}  // namespace zelq

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  if (!name) return zelq::Fail(ERROR_INVALID_PARAMETER);
  return zelq::Open(zelq::Utf8FromAnsi(name), access, share, disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  if (!name) return zelq::Fail(ERROR_INVALID_PARAMETER);
  return zelq::Open(zelq::Utf8FromUtf16(name), access, share, disposition);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto file = zelq::FileForTransfer(handle, buffer, count, overlapped, zelq::kShareRead);
  if (!file) return FALSE;
  DWORD done = 0;
  while (done < count) {
    ssize_t n = read(file->fd(), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(zelq::ErrorFromErrno(errno));
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto file = zelq::FileForTransfer(handle, buffer, count, overlapped, zelq::kShareWrite);
  if (!file) return FALSE;
  DWORD done = 0;
  BOOL ok = TRUE;
  if (count) file->Changed();
  while (done < count) {
    ssize_t n = write(file->fd(), static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetLastError(n < 0 ? zelq::ErrorFromErrno(errno) : ERROR_DISK_FULL);
      ok = FALSE;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return ok;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  auto file = zelq::FileOf(handle, 0);
  if (!file) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : distance;
  off_t base;
  switch (method) {
    case FILE_BEGIN:
      base = 0;
      break;
    case FILE_CURRENT:
      base = lseek(file->fd(), 0, SEEK_CUR);
      break;
    case FILE_END: {
      struct stat st;
      base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(zelq::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  if (__builtin_add_overflow(static_cast<int64_t>(base), move, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Seeking before the start is its own error; seeking past the end is allowed
  // and the file grows only when written there.
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without the high half the answer could not express the position, so the
  // call refuses instead of answering a truncated one.
  if (!distanceHigh && target > 0xFFFFFFFFll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // Asked only where it stands, the file stays there.
  const bool stays = method == FILE_CURRENT && move == 0;
  if (!stays && lseek(file->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(zelq::ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // As with the size: a low half of 0xFFFFFFFF is a valid answer only with
  // the last error cleared.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  auto file = zelq::FileOf(handle, 0);
  if (!file) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    SetLastError(zelq::ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE; callers
  // tell the two apart by the last error, so success must clear it.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = zelq::FileOf(handle, zelq::kShareWrite);
  if (!file) return FALSE;
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  file->Changed();
  if (position < 0 || ftruncate(file->fd(), position) != 0) {
    SetLastError(zelq::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = zelq::FileOf(handle, zelq::kShareWrite);
  if (!file) return FALSE;
  if (file->TakeChanged() && fdatasync(file->fd()) != 0) {
    file->Changed();  // still to be written
    SetLastError(zelq::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) { return zelq::Delete(name); }
BOOL DeleteFileW(LPCWSTR name) { return zelq::Delete(name); }
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) { return zelq::Move(existing, newName, flags); }
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) { return zelq::Move(existing, newName, flags); }
BOOL MoveFileA(LPCSTR existing, LPCSTR newName) { return zelq::Move(existing, newName, 0); }
BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName) { return zelq::Move(existing, newName, 0); }
DWORD GetFileAttributesA(LPCSTR name) { return zelq::Attributes(name); }
DWORD GetFileAttributesW(LPCWSTR name) { return zelq::Attributes(name); }
