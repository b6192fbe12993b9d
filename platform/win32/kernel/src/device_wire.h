// What a device client and a serving process say to each other over the
// device's Unix socket, and the socket plumbing both halves share.
//
// Both ends run on the same machine, so fields are in host byte order.
// Conversation: the client sends Hello right after connecting; the server
// opens the device for it and answers OpenReply; then each Request
// gets one Reply, in order. Buffers travel by address; a small input buffer
// also travels whole with its request, and what the device writes into a
// small output buffer comes back with the reply, which spares the server
// reaching into the client for them.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelq::wire {

inline constexpr uint32_t kMagic = 0x5156445a;  // "ZDVQ"
inline constexpr uint32_t kVersion = 2;
inline constexpr uint32_t kCarriedInput = 160;  // input buffers up to this size travel with the request
inline constexpr uint32_t kCarriedOutput = 16;  // output buffers up to this size come back with the reply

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
  uint32_t carried;  // inSize when the input buffer is in `input`, else 0
  uint32_t reserved;
  uint8_t input[kCarriedInput];
};
struct Reply {
  uint32_t sequence;  // of the request answered
  uint32_t error;
  uint32_t bytesReturned;
  uint16_t outputAt;    // the bytes of the output buffer the device wrote,
  uint16_t outputSize;  // from this offset, are in `output`
  uint8_t output[kCarriedOutput];
};
#pragma pack(pop)

static_assert(sizeof(Hello) == 8);
static_assert(sizeof(OpenReply) == 16 && offsetof(OpenReply, error) == 8);
static_assert(sizeof(Request) == 40 + kCarriedInput);
static_assert(offsetof(Request, code) == 4 && offsetof(Request, in) == 8 &&
              offsetof(Request, out) == 16 && offsetof(Request, inSize) == 24 &&
              offsetof(Request, outSize) == 28 && offsetof(Request, carried) == 32 && offsetof(Request, input) == 40);
static_assert(sizeof(Reply) == 16 + kCarriedOutput && offsetof(Reply, error) == 4 &&
              offsetof(Reply, bytesReturned) == 8 && offsetof(Reply, outputAt) == 12 &&
              offsetof(Reply, outputSize) == 14 && offsetof(Reply, output) == 16);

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
