#include "device_wire.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace zelq::wire {

bool IsServableDeviceName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 64) return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

bool SendAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Waits for data in poll rather than in recv. A thread asleep in recv on a
// stream socket is woken each time the peer takes in what this end sent
// (the notice that there is room to write again), only to sleep again: a
// needless wake-up of the other side at every request and every answer.
// poll wakes for the data alone. Both ends call this when they expect to
// wait (for the answer just asked for, for the next request), so poll
// comes first. Interrupted calls are retried here.
ssize_t RecvWaiting(int fd, void* data, size_t size) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return -1;
    ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return n;
  }
}

}  // namespace

bool RecvAll(int fd, void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = RecvWaiting(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

#pragma pack(push, 1)
struct PlanHeader {
  uint32_t codes;
  uint32_t steps;
  uint32_t sizes;
};
struct PlanStep {
  uint8_t from;
  uint8_t picked;
  uint16_t addressAt;
  uint16_t keyAt;
  uint16_t reserved;
  uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(PlanHeader) == 12 && sizeof(PlanStep) == 12);

constexpr uint32_t kMaxPlanCodes = 64;

template <class T>
void Put(std::vector<uint8_t>* out, const T& value) {
  auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

}  // namespace

std::vector<uint8_t> EncodePlan(const CarryPlan& plan) {
  std::vector<uint8_t> out;
  Put(&out, PlanHeader{static_cast<uint32_t>(plan.codes.size()), static_cast<uint32_t>(plan.steps.size()),
                       static_cast<uint32_t>(plan.sizes.size())});
  for (uint32_t code : plan.codes) Put(&out, code);
  for (const CarryPlan::Step& s : plan.steps)
    Put(&out, PlanStep{s.from, s.picked ? uint8_t{1} : uint8_t{0}, s.addressAt, s.keyAt, 0, s.size});
  for (uint32_t size : plan.sizes) Put(&out, size);
  return out;
}

bool DecodePlan(const uint8_t* bytes, size_t size, CarryPlan* plan) {
  *plan = {};
  PlanHeader h;
  if (size < sizeof h) return false;
  std::memcpy(&h, bytes, sizeof h);
  if (h.codes > kMaxPlanCodes || h.steps > kMaxParts || h.sizes > kMaxPlanBytes / sizeof(uint32_t) ||
      size != sizeof h + h.codes * sizeof(uint32_t) + h.steps * sizeof(PlanStep) + h.sizes * sizeof(uint32_t))
    return false;
  const uint8_t* at = bytes + sizeof h;
  // A plan may carry nothing: its empty lists have no storage to copy into.
  auto take = [&](void* to, size_t n) {
    if (n) std::memcpy(to, at, n);
    at += n;
  };
  CarryPlan p;
  p.codes.resize(h.codes);
  take(p.codes.data(), h.codes * sizeof(uint32_t));
  for (uint32_t i = 0; i < h.steps; ++i) {
    PlanStep s;
    take(&s, sizeof s);
    // A step starts from the input or from a part an earlier step carried.
    if (s.from > i || s.picked > 1 || (!s.picked && s.size > kMaxPartBytes)) return false;
    p.steps.push_back({s.from, s.addressAt, s.size, s.picked != 0, s.keyAt});
  }
  p.sizes.resize(h.sizes);
  take(p.sizes.data(), h.sizes * sizeof(uint32_t));
  *plan = std::move(p);
  return true;
}

bool RequestReader::Fill(size_t want) {
  if (start_ == end_) start_ = end_ = 0;
  if (start_ + want > buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  while (end_ - start_ < want) {
    ssize_t n = RecvWaiting(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n <= 0) return false;
    end_ += static_cast<size_t>(n);
  }
  return true;
}

bool RequestReader::Next(Request* request, std::vector<Part>* parts) {
  parts->clear();
  if (!Fill(sizeof *request)) return false;
  std::memcpy(request, buffer_.data() + start_, sizeof *request);
  if (request->tail > kMaxTail || request->parts > kMaxParts || !Fill(sizeof *request + request->tail)) return false;
  const uint8_t* at = buffer_.data() + start_ + sizeof *request;
  const uint8_t* end = at + request->tail;
  start_ += sizeof *request + request->tail;
  if (request->carried) {
    if (request->carried != request->inSize || request->carried > kCarriedInput ||
        request->carried > static_cast<size_t>(end - at))
      return false;
    parts->push_back({request->in, at, request->carried});
    at += request->carried;
  }
  for (uint16_t i = 0; i < request->parts; ++i) {
    PartHeader h;
    if (static_cast<size_t>(end - at) < sizeof h) return false;
    std::memcpy(&h, at, sizeof h);
    at += sizeof h;
    if (h.size > static_cast<size_t>(end - at)) return false;
    parts->push_back({h.address, at, h.size});
    at += h.size;
  }
  return at == end;
}

bool PeerCredentials(int fd, ucred* out) {
  socklen_t len = sizeof *out;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, out, &len) == 0 && len == sizeof *out;
}

SocketAddress::SocketAddress(const std::string& path) {
  address_.sun_family = AF_UNIX;
  std::string reach = path;
  if (path.size() >= sizeof address_.sun_path) {
    // Too long for sun_path: go through our descriptor of the folder.
    std::filesystem::path p(path);
    folder_ = open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return;
    reach = "/proc/self/fd/" + std::to_string(folder_) + "/" + p.filename().string();
    if (reach.size() >= sizeof address_.sun_path) return;
  }
  memcpy(address_.sun_path, reach.c_str(), reach.size() + 1);
  valid_ = true;
}

SocketAddress::~SocketAddress() {
  if (folder_ >= 0) close(folder_);
}

}  // namespace zelq::wire
