#include "desktop_index.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "desktop_store.h"
#include "zelq/file_lock.h"
#include "zelq/text.h"

namespace zelq::desktop {
namespace {

constexpr uint32_t kTitleCut = 1;
// Far beyond any desktop; a larger file is not an index of ours.
constexpr off_t kLargestIndex = off_t{64} << 20;

std::filesystem::path IndexPath(const std::filesystem::path& folder) { return folder / "windows.index"; }

uint64_t HashUnits(const char16_t* text, size_t count, bool fold) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < count; ++i) {
    char16_t c = fold ? FoldCase(text[i]) : text[i];
    h = (h ^ (c & 0xFF)) * 0x100000001B3ull;
    h = (h ^ (c >> 8)) * 0x100000001B3ull;
  }
  return h;
}

uint32_t CheckOf(const IndexEntry& e) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&e);
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < offsetof(IndexEntry, check); ++i) h = (h ^ bytes[i]) * 0x01000193u;
  return h ^ 0xA5A5A5A5u;  // an all-zero entry is not a valid one
}

IndexEntry Sealed(IndexEntry e) {
  e.check = CheckOf(e);
  return e;
}

IndexEntry EntryOf(const WindowRecord& r) {
  IndexEntry e;
  e.handle = r.handle;
  e.nonce = r.nonce;
  e.stamp = r.stamp;
  e.pid = r.pid;
  if (r.titleLength <= kTitleUnits) {
    e.titleHash = HashUnits(r.title, r.titleLength, false);
  } else {
    e.flags = kTitleCut;
  }
  std::u16string cls = r.ClassName();
  e.classHash = HashUnits(cls.data(), cls.size(), true);
  return Sealed(e);
}

bool ReadAt(int fd, void* data, size_t size, off_t at) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

bool WriteAt(int fd, const void* data, size_t size, off_t at) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

off_t SlotAt(size_t i) { return static_cast<off_t>(sizeof(IndexHeader) + i * sizeof(IndexEntry)); }

// The index file at the path, open and locked: shared for reading, alone
// for writing. Only a plain file is an index (anything can be planted in
// the folder), and only the one still at the path once locked.
class LockedIndex {
 public:
  explicit LockedIndex(const std::filesystem::path& path, bool write) {
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
      int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
      int fd = ::open(path.c_str(), flags, 0600);
      if (fd < 0) return;
      bool locked = LockRange(fd, write ? F_WRLCK : F_RDLCK, 0, 1, true);
      struct stat held {
      }, named{};
      if (locked && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(path.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        fd_ = fd;
        size_ = held.st_size;
      } else {
        close(fd);
        if (!locked || !S_ISREG(held.st_mode)) return;
      }
    }
  }
  ~LockedIndex() {
    if (fd_ >= 0) close(fd_);  // lets go of the lock
  }
  LockedIndex(const LockedIndex&) = delete;
  LockedIndex& operator=(const LockedIndex&) = delete;

  bool held() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The entries, or nullopt when the file is not a whole index.
  std::optional<std::vector<IndexEntry>> Entries() const {
    if (size_ < static_cast<off_t>(sizeof(IndexHeader)) || size_ > kLargestIndex ||
        (static_cast<size_t>(size_) - sizeof(IndexHeader)) % sizeof(IndexEntry) != 0)
      return std::nullopt;
    IndexHeader header;
    std::vector<IndexEntry> entries((static_cast<size_t>(size_) - sizeof(IndexHeader)) / sizeof(IndexEntry));
    if (!ReadAt(fd_, &header, sizeof header, 0) ||
        !ReadAt(fd_, entries.data(), entries.size() * sizeof(IndexEntry), sizeof header))
      return std::nullopt;
    if (header.magic != kIndexMagic || header.version != kIndexVersion) return std::nullopt;
    for (const IndexEntry& e : entries)
      if (e.check != CheckOf(e)) return std::nullopt;
    return entries;
  }

 private:
  int fd_ = -1;
  off_t size_ = 0;
};

// Makes the index anew from the records. Call with the index locked for writing.
bool Rebuild(const LockedIndex& index, const std::filesystem::path& folder) {
  std::vector<IndexEntry> entries;
  for (const WindowRecord& r : AllWindows(folder)) entries.push_back(EntryOf(r));
  IndexHeader header;
  return WriteAt(index.fd(), &header, sizeof header, 0) &&
         (entries.empty() || WriteAt(index.fd(), entries.data(), entries.size() * sizeof(IndexEntry), SlotAt(0))) &&
         ftruncate(index.fd(), SlotAt(entries.size())) == 0;
}

// Puts the entry of handle in step with record (null: none).
bool Update(const LockedIndex& index, std::vector<IndexEntry>& entries, uint64_t handle, const WindowRecord* record) {
  bool placed = record == nullptr;
  const IndexEntry free = Sealed(IndexEntry{});
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].handle != handle) continue;
    IndexEntry e = placed ? free : EntryOf(*record);
    placed = true;
    if (!WriteAt(index.fd(), &e, sizeof e, SlotAt(i))) return false;
  }
  if (placed) return true;
  size_t slot = 0;
  while (slot < entries.size() && entries[slot].handle != 0) ++slot;
  IndexEntry e = EntryOf(*record);
  return WriteAt(index.fd(), &e, sizeof e, SlotAt(slot));
}

}  // namespace

bool ChangeIndexed(const std::filesystem::path& folder, uint64_t handle, const WindowRecord* record,
                   const std::function<bool()>& change) {
  std::filesystem::path path = IndexPath(folder);
  LockedIndex index(path, true);
  bool changed = change();
  bool kept = false;
  if (index.held()) {
    std::optional<std::vector<IndexEntry>> entries = index.Entries();
    kept = entries ? Update(index, *entries, handle, record) : Rebuild(index, folder);
  }
  // An index out of step must not answer lookups: without it they read the
  // records, and the next change makes it anew.
  if (!kept) unlink(path.c_str());
  return changed;
}

std::optional<std::vector<uint64_t>> IndexedCandidates(const std::filesystem::path& folder,
                                                       const std::u16string* className, const std::u16string* title,
                                                       uint32_t self) {
  std::optional<std::vector<IndexEntry>> entries;
  for (int attempt = 0; attempt < 2 && !entries; ++attempt) {
    {
      LockedIndex index(IndexPath(folder), false);
      if (index.held()) entries = index.Entries();
    }
    // Missing or damaged: made anew from the records under the write lock.
    if (!entries && attempt == 0) ChangeIndexed(folder, 0, nullptr, [] { return true; });
  }
  if (!entries) return std::nullopt;
  uint64_t titleHash = title ? HashUnits(title->data(), title->size(), false) : 0;
  uint64_t classHash = className ? HashUnits(className->data(), className->size(), true) : 0;
  std::vector<const IndexEntry*> found;
  for (const IndexEntry& e : *entries) {
    if (e.handle == 0 || e.pid == self) continue;
    if (title && ((e.flags & kTitleCut) || e.titleHash != titleHash)) continue;
    if (className && e.classHash != classHash) continue;
    found.push_back(&e);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const IndexEntry* a, const IndexEntry* b) { return a->stamp > b->stamp; });
  std::vector<uint64_t> handles;
  for (const IndexEntry* e : found) handles.push_back(e->handle);
  return handles;
}

}  // namespace zelq::desktop
