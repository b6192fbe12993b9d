// An audio channel (to or from the computer) or a timecode port of an
// interface, with the id the driver names it by. Ids are never indices: they
// carry the interface's slot so that channels of all interfaces stay apart.
#pragma once
#include <cstdint>
#include <string>

namespace zelqbus {

struct AudioChannel {
  uint32_t id = 0;
  std::string group;       // "Analog"
  uint32_t groupSize = 0;  // channels in the group
  uint32_t number = 0;     // 0-based within the group
  bool monitorCapable = false;
};

struct TimecodePort {
  uint32_t id = 0;
  std::string name;
  bool hasLevel = false;
};

enum class IdKind : uint32_t { kInput = 0x000, kOutput = 0x080, kSmpteSource = 0x10000, kSmpteDestination = 0x20000 };

// Interface slot 0-7, index from 0.
inline uint32_t MakeId(IdKind kind, uint32_t slot, uint32_t index) {
  return static_cast<uint32_t>(kind) | ((slot + 1) << 8) | (index + 1);
}

}  // namespace zelqbus
