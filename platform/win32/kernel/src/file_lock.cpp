/*
 * Sets or clears a byte-range lock owned by the open file description, not the process.
 */
#include "zelq/file_lock.h"

#include <errno.h>
#include <fcntl.h>

namespace zelq {

bool LockRange(int fd, short type, off_t start, off_t length, bool wait) {
  // Zeroed because these locks require l_pid 0.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  int result;
  do {
    result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace zelq
