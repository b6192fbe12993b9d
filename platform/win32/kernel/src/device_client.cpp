// Devices served by another process: one Unix socket connection per open
// handle. The serving process reads and writes our buffers by address, so it
// must be allowed to trace us.
#include <errno.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "checked_copy.h"
#include "device_internal.h"
#include "device_wire.h"
#include "win32/errors.h"

namespace zelq {
namespace {

// Who may trace this process: the one serving process we are connected to,
// anyone only while several are, nobody once every connection is closed.
// Matters where Yama restricts tracing to ancestors; elsewhere prctl refuses
// and nothing changes.
class PtracerGrant {
 public:
  static PtracerGrant& Instance() {
    static auto* grant = new PtracerGrant;  // used by handles closed late in exit
    return *grant;
  }
  void Add(pid_t server) {
    std::lock_guard<std::mutex> g(lock_);
    ++servers_[server];
    Apply();
  }
  void Remove(pid_t server) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = servers_.find(server);
    if (it == servers_.end()) return;
    if (--it->second == 0) servers_.erase(it);
    Apply();
  }

 private:
  void Apply() {
    unsigned long tracer = 0;
    if (servers_.size() == 1) tracer = static_cast<unsigned long>(servers_.begin()->first);
    if (servers_.size() > 1) tracer = PR_SET_PTRACER_ANY;
    prctl(PR_SET_PTRACER, tracer, 0, 0, 0);
  }
  std::mutex lock_;
  std::map<pid_t, int> servers_;
};

// One open handle of a served device. Requests on the handle are serialised,
// as on a handle opened for synchronous I/O.
class SocketConnection : public DeviceConnection {
 public:
  SocketConnection(int fd, pid_t server) : fd_(fd), server_(server) { PtracerGrant::Instance().Add(server_); }
  // Returns once the server has ended the connection, so that nothing it
  // does for the handle can reach our memory after CloseHandle.
  ~SocketConnection() override {
    shutdown(fd_, SHUT_WR);
    char drain[64];
    for (;;) {
      ssize_t n = recv(fd_, drain, sizeof drain, 0);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    close(fd_);
    PtracerGrant::Instance().Remove(server_);
  }

  // Waits for the server's answer to the open.
  uint32_t Handshake() {
    wire::Hello hello{wire::kMagic, wire::kVersion};
    wire::OpenReply reply{};
    if (!wire::SendAll(fd_, &hello, sizeof hello) || !wire::RecvAll(fd_, &reply, sizeof reply)) {
      return ERROR_GEN_FAILURE;
    }
    if (reply.magic != wire::kMagic || reply.version != wire::kVersion || reply.planSize > wire::kMaxPlanBytes)
      return ERROR_GEN_FAILURE;
    std::vector<uint8_t> plan(reply.planSize);
    if (!wire::RecvAll(fd_, plan.data(), plan.size())) return ERROR_GEN_FAILURE;
    // A plan we cannot follow only means the server reaches for everything.
    if (!plan.empty() && !wire::DecodePlan(plan.data(), plan.size(), &plan_)) plan_ = {};
    return reply.error;
  }

  uint32_t Control(uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* bytesReturned) override {
    std::lock_guard<std::mutex> g(lock_);
    if (broken_) return ERROR_DEVICE_NOT_CONNECTED;
    wire::Request request{};
    request.sequence = ++sequence_;
    request.code = code;
    request.in = in;
    request.out = out;
    request.inSize = inSize;
    request.outSize = outSize;
    uint8_t* tail = message_ + sizeof request;
    // A small input travels along; one we cannot read ourselves is left to
    // the server, which then answers for it.
    if (in && inSize && inSize <= wire::kCarriedInput && CopyChecked(tail, reinterpret_cast<const void*>(in), inSize))
      request.carried = inSize;
    size_t used = request.carried + CarryParts(code, tail, request.carried, tail + request.carried, &request.parts);
    request.tail = static_cast<uint16_t>(used);
    std::memcpy(message_, &request, sizeof request);
    wire::Reply reply{};
    if (!wire::SendAll(fd_, message_, sizeof request + used) || !wire::RecvAll(fd_, &reply, sizeof reply)) {
      broken_ = true;
      return ERROR_DEVICE_NOT_CONNECTED;
    }
    if (reply.sequence != request.sequence || reply.outputSize > wire::kCarriedOutput ||
        uint32_t{reply.outputAt} + reply.outputSize > outSize) {
      broken_ = true;
      return ERROR_GEN_FAILURE;
    }
    if (reply.outputSize && !CopyChecked(reinterpret_cast<void*>(out + reply.outputAt), reply.output, reply.outputSize))
      return ERROR_NOACCESS;
    if (reply.error == ERROR_SUCCESS) *bytesReturned = reply.bytesReturned;
    return reply.error;
  }

 private:
  // The parts of our memory the plan says the request points to, each with
  // its header, into `to`; those we cannot read stay behind. Answers the
  // bytes used.
  size_t CarryParts(uint32_t code, const uint8_t* input, size_t inputSize, uint8_t* to, uint16_t* count) {
    *count = 0;
    if (!inputSize || std::find(plan_.codes.begin(), plan_.codes.end(), code) == plan_.codes.end()) return 0;
    struct Carried {
      const uint8_t* bytes = nullptr;
      size_t size = 0;
    } carried[wire::kMaxParts + 1];
    carried[0] = {input, inputSize};
    size_t used = 0, bytes = 0;
    for (size_t i = 0; i < plan_.steps.size(); ++i) {
      const CarryPlan::Step& step = plan_.steps[i];
      const Carried& from = carried[step.from];
      uint64_t address = 0;
      uint32_t size = step.size;
      if (!from.bytes || from.size < sizeof address || step.addressAt > from.size - sizeof address) continue;
      std::memcpy(&address, from.bytes + step.addressAt, sizeof address);
      if (step.picked) {
        uint32_t key = 0;
        if (step.keyAt > inputSize || inputSize - step.keyAt < sizeof key) continue;
        std::memcpy(&key, input + step.keyAt, sizeof key);
        size = key < plan_.sizes.size() ? plan_.sizes[key] : 0;
      }
      if (!address || !size || size > wire::kMaxPartBytes - bytes) continue;
      wire::PartHeader header{address, size};
      uint8_t* at = to + used + sizeof header;
      if (!CopyChecked(at, reinterpret_cast<const void*>(address), size)) continue;
      std::memcpy(to + used, &header, sizeof header);
      carried[i + 1] = {at, size};
      used += sizeof header + size;
      bytes += size;
      ++*count;
    }
    return used;
  }

  std::mutex lock_;
  const int fd_;
  const pid_t server_;
  uint32_t sequence_ = 0;
  bool broken_ = false;
  CarryPlan plan_;
  uint8_t message_[sizeof(wire::Request) + wire::kMaxTail];
};

uint32_t ErrorOfConnect(int error) {
  if (error == EACCES || error == EPERM) return ERROR_ACCESS_DENIED;
  if (error == EMFILE || error == ENFILE) return ERROR_TOO_MANY_OPEN_FILES;
  return ERROR_FILE_NOT_FOUND;  // no socket, or nobody listening on it
}

}  // namespace

std::unique_ptr<DeviceConnection> OpenServedDevice(const std::string& name, uint32_t* error) {
  *error = ERROR_FILE_NOT_FOUND;
  if (!wire::IsServableDeviceName(name)) return nullptr;
  wire::SocketAddress address(DeviceSocketPath(name));
  if (!address.valid()) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = ErrorOfConnect(errno);
    return nullptr;
  }
  int rc;
  do {
    rc = connect(fd, address.address(), address.length());
  } while (rc < 0 && errno == EINTR);
  ucred server{};
  if (rc < 0 || !wire::PeerCredentials(fd, &server)) {
    *error = ErrorOfConnect(errno);
    close(fd);
    return nullptr;
  }
  // Only a server of our own user (or the system's) gets to see our memory.
  if (server.uid != geteuid() && server.uid != 0) {
    *error = ERROR_ACCESS_DENIED;
    close(fd);
    return nullptr;
  }
  auto connection = std::make_unique<SocketConnection>(fd, server.pid);
  *error = connection->Handshake();
  if (*error != ERROR_SUCCESS) return nullptr;
  return connection;
}

}  // namespace zelq
