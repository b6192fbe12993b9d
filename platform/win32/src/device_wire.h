// What a device client and a serving process say to each other over the
// device's Unix socket, and the socket plumbing both halves share.
//
// Both ends run on the same machine, so fields are in host byte order.
// Conversation: the client sends WireHello right after connecting; the server
// opens the device for it and answers WireOpenReply; then each WireRequest
// gets one WireReply, in order. Buffers travel by address only.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelq::wire {

inline constexpr uint32_t kMagic = 0x5156445a;  // "ZDVQ"
inline constexpr uint32_t kVersion = 1;

#pragma pack(push, 1)
struct WireHello {
  uint32_t magic;
  uint32_t version;
};
struct WireOpenReply {
  uint32_t magic;
  uint32_t version;
  uint32_t error;  // Win32 error of the open; 0 when the handle is open
  uint32_t reserved;
};
struct WireRequest {
  uint32_t sequence;
  uint32_t code;
  uint64_t in;
  uint64_t out;
  uint32_t inSize;
  uint32_t outSize;
};
struct WireReply {
  uint32_t sequence;  // of the request answered
  uint32_t error;
  uint32_t bytesReturned;
  uint32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(WireHello) == 8);
static_assert(sizeof(WireOpenReply) == 16 && offsetof(WireOpenReply, error) == 8);
static_assert(sizeof(WireRequest) == 32);
static_assert(offsetof(WireRequest, code) == 4 && offsetof(WireRequest, in) == 8 &&
              offsetof(WireRequest, out) == 16 && offsetof(WireRequest, inSize) == 24 &&
              offsetof(WireRequest, outSize) == 28);
static_assert(sizeof(WireReply) == 16 && offsetof(WireReply, error) == 4 && offsetof(WireReply, bytesReturned) == 8);

// A device name that can become a socket file name: one path component of
// at most 64 bytes.
bool IsServableDeviceName(const std::string& name);

// Whole-buffer transfers on a stream socket, retried on EINTR. false when the
// peer has gone (never SIGPIPE) or on any other failure.
bool SendAll(int fd, const void* data, size_t size);
bool RecvAll(int fd, void* data, size_t size);

// The credentials of the socket's peer (as of its connect or listen).
bool PeerCredentials(int fd, ucred* out);

// A Unix socket address for a path, also for paths longer than sun_path
// allows (reached through a descriptor of their folder).
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path);
  ~SocketAddress();
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  // false when the folder of a long path cannot be opened.
  bool valid() const { return valid_; }
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t length() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int folder_ = -1;
  bool valid_ = false;
};

}  // namespace zelq::wire
