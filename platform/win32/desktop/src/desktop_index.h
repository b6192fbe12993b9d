// The desktop's window index, run/desktop/windows.index: an entry per window
// record with what a lookup needs to choose the records worth opening (the
// owner, the stamp, hashes of the title and the class). A lookup reads it
// once instead of every record. Records and entries change together under
// the index's lock; an index that cannot be trusted (missing, damaged, a
// failed update) is rebuilt from the records, and lookups read the records
// until it is.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelq::desktop {

struct WindowRecord;

inline constexpr uint32_t kIndexMagic = 0x5844445A;  // "ZDDX"
inline constexpr uint32_t kIndexVersion = 1;

struct IndexHeader {
  uint32_t magic = kIndexMagic;
  uint32_t version = kIndexVersion;
  uint64_t reserved = 0;
};
static_assert(sizeof(IndexHeader) == 16);

struct IndexEntry {
  uint64_t handle = 0;  // 0: a free slot
  uint64_t nonce = 0;   // the owning process's
  uint64_t stamp = 0;
  uint64_t titleHash = 0;
  uint64_t classHash = 0;  // of the case-folded class name
  uint32_t pid = 0;
  uint32_t flags = 0;  // kTitleCut: the title is longer than a record keeps
  uint32_t reserved = 0;
  uint32_t check = 0;  // over the fields above: a torn or foreign entry tells
};
static_assert(sizeof(IndexEntry) == 56);

// Does `change` to the records of the folder with the index locked, then
// puts the entry of `handle` in step with `record` (null: no entry).
// Answers what change answered.
bool ChangeIndexed(const std::filesystem::path& folder, uint64_t handle, const WindowRecord* record,
                   const std::function<bool()>& change);

// Handles of the windows of processes other than `self` whose class and
// title may be these (null: any), newest first. nullopt when the index
// cannot be used: then only the records tell.
std::optional<std::vector<uint64_t>> IndexedCandidates(const std::filesystem::path& folder,
                                                       const std::u16string* className, const std::u16string* title,
                                                       uint32_t self);

}  // namespace zelq::desktop
