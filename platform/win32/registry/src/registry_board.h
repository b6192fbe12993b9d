// The registry's change board: a page every process of the machine maps,
// telling the generation of the key tree (counted in the database, raised by
// every change of a key) without a query. What a process read of the tree
// at generation G stands while the board says G was the last change
// committed and no later one is about to be.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace zelq::reg {

class ChangeBoard {
 public:
  // Null when the board cannot be mapped: then nothing read is kept.
  static std::shared_ptr<ChangeBoard> Open(const std::filesystem::path& file);
  ~ChangeBoard();
  ChangeBoard(const ChangeBoard&) = delete;
  ChangeBoard& operator=(const ChangeBoard&) = delete;

  // Whether nothing changed the tree after generation `seen` was read.
  bool Unchanged(uint64_t seen) const { return page_->announced.load() <= seen && page_->committed.load() == seen; }
  // A writer announces the generation it is about to commit, before the
  // commit, so that a writer killed right after it still leaves every
  // earlier reading stale.
  void Announce(uint64_t generation) { Raise(page_->announced, generation); }
  // The generation is committed (said by its writer, or by anyone who read
  // it from the database when its writer did not live to).
  void Committed(uint64_t generation) { Raise(page_->committed, generation); }
  // Sets the board to the database's committed generation. Only while
  // holding the database's write lock: no writer is between announcing and
  // committing then, so an announcement above it is a dead writer's, and a
  // generation above it another database's (a machine made afresh).
  void Adopt(uint64_t committed);

 private:
  struct Page {
    std::atomic<uint64_t> committed;
    std::atomic<uint64_t> announced;
  };
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "the board is shared between processes");

  explicit ChangeBoard(Page* page) : page_(page) {}
  static void Raise(std::atomic<uint64_t>& value, uint64_t to);

  Page* page_;
};

}  // namespace zelq::reg
