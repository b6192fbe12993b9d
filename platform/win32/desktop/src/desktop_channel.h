// Datagrams between the processes of the desktop: each process that has
// top-level windows (or listens for device changes) receives on
// run/desktop/<pid>.sock. Packets are fixed-width and carry numbers only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace zelq::desktop {

inline constexpr uint32_t kPacketMagic = 0x4B50445A;  // "ZDPK"
inline constexpr size_t kNameUnits = 260;

enum class PacketKind : uint16_t {
  kPost = 1,          // window, message, wParam, lParam
  kBroadcast = 2,     // message, wParam, lParam to every top-level window
  kActivate = 3,      // window
  kKey = 4,           // message = virtual key, wParam = scan, flags: 1 extended, 2 up
  kDeviceChange = 5,  // guid, flags: 1 arrival, name
};

struct Packet {
  uint32_t magic = kPacketMagic;
  uint16_t version = 1;
  PacketKind kind = PacketKind::kPost;
  uint64_t window = 0;
  uint32_t message = 0;
  uint32_t flags = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  uint8_t guid[16] = {};
  uint32_t nameLength = 0;
  uint32_t reserved = 0;
  char16_t name[kNameUnits] = {};
};
static_assert(sizeof(Packet) == 64 + 2 * kNameUnits);

// The receiving end of this process: a thread that hands each packet from
// a process of the same user (or root) to `handler`.
class Channel {
 public:
  using Handler = std::function<void(const Packet&)>;
  // Null when the socket cannot be made.
  static std::shared_ptr<Channel> Open(const std::filesystem::path& socketPath, Handler handler);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

 private:
  struct Shared;
  explicit Channel(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

// Whether every field is in range for the packet's kind: fields the kind does
// not use are zero, and so is the name past its length. Any program of the
// user can write to the socket, so nothing else is handed on.
bool WellFormed(const Packet& packet);

// Sends a packet to the socket; false (errno set) when it cannot go, e.g.
// the receiver is gone or its queue stays full.
bool SendPacket(const std::filesystem::path& socketPath, const Packet& packet);

}  // namespace zelq::desktop
