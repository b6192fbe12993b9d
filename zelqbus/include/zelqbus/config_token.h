// The configuration token: one session at a time holds it while it changes
// the setup. Guarded commands carry a token; 0 (what the kernel drivers send)
// and any token while nobody holds one pass, a stale token does not.
#pragma once
#include <cstdint>

#include "zelqbus/status.h"

namespace zelqbus {

class ConfigToken {
 public:
  // The token for the session: a new one when free, the same one again for
  // its holder; kInUse while another session holds it.
  Status Acquire(uint64_t session, uint32_t* token);
  // kBadParameter for a token that is not the one held.
  Status Release(uint32_t token);
  // kInUse when the token does not match the one held.
  Status Check(uint32_t token) const;
  // The holder went away.
  void DropSession(uint64_t session);

  bool Held() const { return held_ != 0; }
  uint32_t Value() const { return held_; }

 private:
  uint32_t held_ = 0;
  uint64_t holder_ = 0;
  uint32_t next_ = 0x5A01;
};

}  // namespace zelqbus
