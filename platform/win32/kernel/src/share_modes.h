// Share modes of open files, held for every process of the machine.
//
// The table is one file in RunDir() whose bytes are locked with
// open-file-description locks. Each file has a slot of bytes (found from its
// device and inode); a handle's claim is a shared lock on one byte per access
// it has and one per access it denies others. The kernel drops the locks with
// the claim's descriptor, so the claims of a process that dies end with it.
// Checking and claiming run under an exclusive lock on the table's first
// bytes, so two processes cannot both pass the check.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace zelq {

// The bits of FILE_SHARE_READ, FILE_SHARE_WRITE and FILE_SHARE_DELETE, used
// both for what a handle does and for what it lets others do.
enum ShareAccess : unsigned { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Holds the table's guard while it lives: one check-and-claim at a time on
// the whole machine.
class ShareGuard {
 public:
  ShareGuard();
  ~ShareGuard();
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;
  // A new descriptor of the table, for a claim.
  int OpenTable() const;

 private:
  std::string table_;
  int fd_;
};

// One handle's claim on a file; released when destroyed.
class ShareClaim {
 public:
  // Claims access for a new handle that lets others have `share`. Null with
  // a Win32 error code when a handle of any process is in the way
  // (ERROR_SHARING_VIOLATION) or the table cannot be used. A handle without
  // data access neither checks nor restricts anyone.
  static std::unique_ptr<ShareClaim> Take(const ShareGuard& guard, FileIdentity file, unsigned access, unsigned share,
                                          uint32_t* error);
  ~ShareClaim();
  ShareClaim(const ShareClaim&) = delete;
  ShareClaim& operator=(const ShareClaim&) = delete;

 private:
  explicit ShareClaim(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace zelq
