// What a device client and a serving process say to each other over the
// device's Unix socket, and the socket plumbing both halves share.
//
// Both ends run on the same machine, so fields are in host byte order.
// Conversation: the client sends Hello right after connecting; the server
// opens the device for it and answers OpenReply; then each Request
// gets one Reply, in order. Buffers travel by address only.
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
struct Hello {
  uint32_t magic;
  uint32_t version;
};
struct OpenReply {
  uint32_t magic;
  uint32_t version;
  uint32_t error;  // Win32 error of the open; 0 when the handle is open
  uint32_t reserved;
};
struct Request {
  uint32_t sequence;
  uint32_t code;
  uint64_t in;
  uint64_t out;
  uint32_t inSize;
  uint32_t outSize;
};
struct Reply {
  uint32_t sequence;  // of the request answered
  uint32_t error;
  uint32_t bytesReturned;
  uint32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(Hello) == 8);
static_assert(sizeof(OpenReply) == 16 && offsetof(OpenReply, error) == 8);
static_assert(sizeof(Request) == 32);
static_assert(offsetof(Request, code) == 4 && offsetof(Request, in) == 8 &&
              offsetof(Request, out) == 16 && offsetof(Request, inSize) == 24 &&
              offsetof(Request, outSize) == 28);
static_assert(sizeof(Reply) == 16 && offsetof(Reply, error) == 4 && offsetof(Reply, bytesReturned) == 8);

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
