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

int OpenTable() { return open((RunDir() / "share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

// Whether a handle (of any process, or another of this one) holds the byte.
bool Held(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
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

off_t HasByte(off_t slot, int i) { return slot + i; }
off_t DeniesByte(off_t slot, int i) { return slot + 3 + i; }

}  // namespace

ShareGuard::ShareGuard() : fd_(OpenTable()) {
  if (fd_ >= 0) LockRange(fd_, F_WRLCK, 0, kGuardBytes, true);
}

ShareGuard::~ShareGuard() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<ShareClaim> ShareClaim::Take(const ShareGuard&, FileIdentity file, unsigned access, unsigned share,
                                             uint32_t* error) {
  int fd = OpenTable();
  if (fd < 0) {
    *error = ERROR_TOO_MANY_OPEN_FILES;
    return nullptr;
  }
  std::unique_ptr<ShareClaim> claim(new ShareClaim(fd));
  if (access == 0) return claim;
  off_t slot = SlotOf(file);
  for (int i = 0; i < 3; ++i) {
    bool has = access & kAccesses[i], shares = share & kAccesses[i];
    if ((has && Held(fd, DeniesByte(slot, i))) || (!shares && Held(fd, HasByte(slot, i)))) {
      *error = ERROR_SHARING_VIOLATION;
      return nullptr;
    }
  }
  for (int i = 0; i < 3; ++i) {
    bool has = access & kAccesses[i], shares = share & kAccesses[i];
    if ((has && !LockRange(fd, F_RDLCK, HasByte(slot, i), 1, false)) ||
        (!shares && !LockRange(fd, F_RDLCK, DeniesByte(slot, i), 1, false))) {
      *error = ERROR_SHARING_VIOLATION;
      return nullptr;
    }
  }
  return claim;
}

ShareClaim::~ShareClaim() { close(fd_); }

}  // namespace zelq
