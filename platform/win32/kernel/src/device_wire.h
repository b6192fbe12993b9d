// What a device client and a serving process say to each other over the
// device's Unix socket, and the socket plumbing both halves share.
//
// Both ends run on the same machine, so fields are in host byte order.
// Conversation: the client sends Hello right after connecting; the server
// opens the device for it and answers OpenReply, followed by the device's
// carry plan; then each Request gets one Reply, in order. Buffers travel by
// address; a small input buffer also travels whole with its request, and so
// do the parts of the client's memory the plan says the request points to,
// as far as the client can read them. What the device writes into a small
// output buffer comes back with the reply. Both spare the server reaching
// into the client.
#pragma once
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zelq/device.h"

namespace zelq::wire {

inline constexpr uint32_t kMagic = 0x5156445a;  // "ZDVQ"
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kCarriedInput = 160;   // input buffers up to this size travel with the request
inline constexpr uint32_t kCarriedOutput = 16;   // output buffers up to this size come back with the reply
inline constexpr uint32_t kMaxParts = 8;         // parts of the client's memory one request carries
inline constexpr uint32_t kMaxPartBytes = 1024;  // and their bytes in all
inline constexpr uint32_t kMaxPlanBytes = 64 * 1024;

#pragma pack(push, 1)
struct Hello {
  uint32_t magic;
  uint32_t version;
};
struct OpenReply {
  uint32_t magic;
  uint32_t version;
  uint32_t error;     // Win32 error of the open; 0 when the handle is open
  uint32_t planSize;  // bytes of the encoded carry plan that follow
};
// Followed by `tail` bytes: `carried` bytes of the input buffer, then
// `parts` times a PartHeader and its bytes.
struct Request {
  uint32_t sequence;
  uint32_t code;
  uint64_t in;
  uint64_t out;
  uint32_t inSize;
  uint32_t outSize;
  uint32_t carried;  // inSize when the input buffer follows, else 0
  uint16_t parts;
  uint16_t tail;
};
struct PartHeader {
  uint64_t address;  // in the client
  uint32_t size;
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

inline constexpr uint32_t kMaxTail = kCarriedInput + kMaxParts * sizeof(PartHeader) + kMaxPartBytes;

static_assert(sizeof(Hello) == 8);
static_assert(sizeof(OpenReply) == 16 && offsetof(OpenReply, error) == 8 && offsetof(OpenReply, planSize) == 12);
static_assert(sizeof(Request) == 40);
static_assert(offsetof(Request, code) == 4 && offsetof(Request, in) == 8 && offsetof(Request, out) == 16 &&
              offsetof(Request, inSize) == 24 && offsetof(Request, outSize) == 28 && offsetof(Request, carried) == 32 &&
              offsetof(Request, parts) == 36 && offsetof(Request, tail) == 38);
static_assert(sizeof(PartHeader) == 12 && offsetof(PartHeader, size) == 8);
static_assert(kMaxTail <= UINT16_MAX);
static_assert(sizeof(Reply) == 16 + kCarriedOutput && offsetof(Reply, error) == 4 &&
              offsetof(Reply, bytesReturned) == 8 && offsetof(Reply, outputAt) == 12 &&
              offsetof(Reply, outputSize) == 14 && offsetof(Reply, output) == 16);

// A carry plan as it travels, and back; a plan that does not decode, or
// asks for more than a request may carry, is refused.
std::vector<uint8_t> EncodePlan(const CarryPlan& plan);
bool DecodePlan(const uint8_t* bytes, size_t size, CarryPlan* plan);

// A part of the client's memory that travelled with a request.
struct Part {
  uint64_t address;
  const uint8_t* bytes;
  size_t size;
};

// The requests of one connection as they arrive on the stream, each with
// what it carries: most take one recv.
class RequestReader {
 public:
  explicit RequestReader(int fd) : fd_(fd), buffer_(2 * (sizeof(Request) + kMaxTail)) {}
  // The next request and its parts, the input buffer first when it
  // travelled; they stay valid until the next call. False once the peer has
  // gone or sent what is no request.
  bool Next(Request* request, std::vector<Part>* parts);

 private:
  bool Fill(size_t want);  // at least `want` bytes from start_

  const int fd_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
};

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
