// Byte-range locks on an open file description: they belong to the open
// file, not to the process, so two handles of one process exclude each other
// as two processes do, and a lock goes with the last descriptor of its file.
#pragma once
#include <sys/types.h>

namespace zelq {

// Takes (F_RDLCK, F_WRLCK) or drops (F_UNLCK) the lock on the bytes
// [start, start + length) of fd; with wait it blocks until they are free,
// else it fails at once. A signal does not end the wait.
bool LockRange(int fd, short type, off_t start, off_t length, bool wait);

}  // namespace zelq
