/*
 * Maps one page of a file that processes share and moves the two counters in it. Raising can only
 * push a counter up, while adopting overwrites both and may lower them.
 */
#include "registry_board.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelq::reg {
namespace {
constexpr size_t kPageSize = 4096;
}  // namespace

std::shared_ptr<ChangeBoard> ChangeBoard::Open(const std::filesystem::path& file) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A new board reads as zeros: the same as one of a fresh database.
  bool sized = fstat(fd, &st) == 0 &&
               (st.st_size >= static_cast<off_t>(kPageSize) || ftruncate(fd, static_cast<off_t>(kPageSize)) == 0);
  void* mapped = sized ? mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (mapped == MAP_FAILED) return nullptr;
  return std::shared_ptr<ChangeBoard>(new ChangeBoard(static_cast<Page*>(mapped)));
}

ChangeBoard::~ChangeBoard() { munmap(page_, kPageSize); }

void ChangeBoard::Raise(std::atomic<uint64_t>& value, uint64_t to) {
  // A failed exchange reloads now, so the loop ends once another process has gone further: raising
  // 5 to 7 leaves 9 if 9 got in first.
  uint64_t now = value.load();
  while (now < to && !value.compare_exchange_weak(now, to)) {
  }
}

void ChangeBoard::Adopt(uint64_t committed) {
  page_->committed.store(committed);
  page_->announced.store(committed);
}

}  // namespace zelq::reg
