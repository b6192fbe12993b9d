#include "registry_subkeys.h"

#include <algorithm>

#include "registry_board.h"
#include "win32/errors.h"

namespace zelq::reg {
namespace {
// Runs grow while a caller walks on, so a short listing reads little and a
// long one few times.
constexpr uint32_t kFirstRun = 16;
constexpr uint32_t kLongestRun = 1024;
}  // namespace

uint32_t SubkeyCursor::Answer(uint32_t index, SubkeyName* name) const {
  if (index >= first_ && index - first_ < names_.size()) {
    name->text = names_.Name(index - first_);
    name->length = names_.Length(index - first_);
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_ITEMS;
}

bool SubkeyCursor::Known(uint32_t index, uint32_t* rc, SubkeyName* name) const {
  if (!epoch_ || epoch_ != StoreLock::CurrentEpoch() || !board_ || !board_->Unchanged(tree_)) return false;
  bool held = index >= first_ && index - first_ < names_.size();
  if (!held && index < noneFrom_) return false;
  *rc = Answer(index, name);
  return true;
}

uint32_t SubkeyCursor::Read(RegistryStore& store, int64_t id, uint32_t index, SubkeyName* name) {
  uint64_t tree = store.TreeGeneration();
  uint64_t children = store.ChildGeneration(id);
  // Unless the key's children changed, the indexes held still mean the same
  // names, whatever else changed.
  if (epoch_ != store.epoch() || key_ != id || children_ != children) {
    names_ = {};
    first_ = 0;
    noneFrom_ = UINT32_MAX;
    block_ = 0;
  }
  epoch_ = store.epoch();
  key_ = id;
  tree_ = tree;
  children_ = children;
  board_ = store.board();
  uint64_t end = uint64_t{first_} + names_.size();
  if ((index >= first_ && index < end) || index >= noneFrom_) return Answer(index, name);

  bool onward = names_.size() != 0 && index == end;
  block_ = onward ? std::min(block_ * 4, kLongestRun) : kFirstRun;
  RegistryStore::Children run;
  uint32_t runFirst = index;
  bool forward = true;
  if (names_.size() != 0 && index >= end) {
    run = store.ChildrenAfter(id, names_.lastFolded, static_cast<uint32_t>(index - end), block_);
  } else if (names_.size() != 0 && index < first_ && first_ - 1 - index < index) {
    // Nearer the run held than the first: count back from it, to a run that
    // ends at index.
    run = store.ChildrenBefore(id, names_.firstFolded, first_ - 1 - index, block_);
    if (run.size() == 0 || run.size() > uint64_t{index} + 1) {
      run = store.ChildrenFrom(id, index, block_);  // the store disagrees with the run: count afresh
    } else {
      runFirst = static_cast<uint32_t>(index + 1 - run.size());
      forward = false;
    }
  } else {
    run = store.ChildrenFrom(id, index, block_);
  }
  if (forward && run.size() < block_)
    noneFrom_ = static_cast<uint32_t>(std::min<uint64_t>(noneFrom_, uint64_t{index} + run.size()));
  if (run.size() != 0) {
    names_ = std::move(run);
    first_ = runFirst;
  }
  return Answer(index, name);
}

}  // namespace zelq::reg
