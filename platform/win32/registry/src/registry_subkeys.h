// What an open key's handle last read of its subkeys, so that listing them
// index by index reads each name once instead of walking every earlier one
// on each call. A run of consecutive indexes stands while the board says no
// key of the machine changed since it was read; after a change elsewhere the
// key's own generation says whether its indexes still mean the same names,
// and reading continues from a name it holds instead of from the first.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "registry_store.h"

namespace zelq::reg {

// A name the cursor answers, valid until its next call.
struct SubkeyName {
  const char16_t* text = nullptr;  // NUL-terminated
  size_t length = 0;
};

class SubkeyCursor {
 public:
  // The name at index (ERROR_SUCCESS) or ERROR_NO_MORE_ITEMS from what the
  // cursor holds; false when that may no longer stand.
  bool Known(uint32_t index, uint32_t* rc, SubkeyName* name) const;
  // The same from the store, in a transaction on key row `id`.
  uint32_t Read(RegistryStore& store, int64_t id, uint32_t index, SubkeyName* name);

  std::mutex lock;  // held around Known, Read and the use of their name

 private:
  uint32_t Answer(uint32_t index, SubkeyName* name) const;

  std::shared_ptr<ChangeBoard> board_;
  uint64_t epoch_ = 0;  // of the store it was read from; 0: nothing held
  int64_t key_ = 0;
  uint64_t tree_ = 0;
  uint64_t children_ = 0;
  uint32_t first_ = 0;  // index of the first name held
  RegistryStore::Children names_;
  uint32_t noneFrom_ = UINT32_MAX;  // no subkey has this index or a higher one
  uint32_t block_ = 0;              // how many names the next read asks for
};

}  // namespace zelq::reg
