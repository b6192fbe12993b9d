#include "share_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include "win32/errors.h"
#include "zelq/file_lock.h"
#include "zelq/machine.h"

namespace zelq {
namespace {

constexpr off_t kGuardBytes = 8;
constexpr unsigned kAccesses[] = {kShareRead, kShareWrite, kShareDelete};

// Whether a handle (of any process, or another of this one) holds a byte of
// [start, start + length).
bool Held(int fd, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// Byte i of the slot is wanted when bit i of `bits` is set; calls
// f(first, count) for each run of wanted bytes, so that neighbours go to the
// kernel in one call. False as soon as f is.
template <class F>
bool ForRuns(unsigned bits, F&& f) {
  for (int i = 0; i < 6;) {
    if (!(bits >> i & 1)) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 6 && (bits >> end & 1)) ++end;
    if (!f(i, end - i)) return false;
    i = end;
  }
  return true;
}

// A file's slot: bytes 0-2 mark the accesses handles have, 3-5 the accesses
// they deny. 2^59 slots make two live files sharing one a remote chance.
off_t SlotOf(FileIdentity file) {
  uint64_t x = file.device * 0x9E3779B97F4A7C15ull ^ file.inode;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return kGuardBytes + static_cast<off_t>((x >> 5) * 8);
}

}  // namespace

ShareGuard::ShareGuard() : table_((RunDir() / "share.lock").string()), fd_(OpenTable()) {
  if (fd_ >= 0) LockRange(fd_, F_WRLCK, 0, kGuardBytes, true);
}

ShareGuard::~ShareGuard() {
  if (fd_ >= 0) close(fd_);
}

int ShareGuard::OpenTable() const { return open(table_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

std::unique_ptr<ShareClaim> ShareClaim::Take(const ShareGuard& guard, FileIdentity file, unsigned access,
                                             unsigned share, uint32_t* error) {
  int fd = guard.OpenTable();
  if (fd < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  std::unique_ptr<ShareClaim> claim(new ShareClaim(fd));
  if (access == 0) return claim;
  const off_t slot = SlotOf(file);
  // Bytes 0-2 of the slot mark the accesses handles have, 3-5 those they
  // deny: the new handle must find nobody denying what it does and, for
  // what it does not share, nobody doing it.
  unsigned has = 0, denies = 0;
  for (int i = 0; i < 3; ++i) {
    if (access & kAccesses[i]) has |= 1u << i;
    if (!(share & kAccesses[i])) denies |= 1u << i;
  }
  const unsigned mustBeFree = has << 3 | denies, taken = has | denies << 3;
  if (!ForRuns(mustBeFree, [&](int first, int count) { return !Held(fd, slot + first, count); })) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  if (!ForRuns(taken, [&](int first, int count) { return LockRange(fd, F_RDLCK, slot + first, count, false); })) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  return claim;
}

ShareClaim::~ShareClaim() { close(fd_); }

}  // namespace zelq
