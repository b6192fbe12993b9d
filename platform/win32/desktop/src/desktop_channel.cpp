// The desktop's datagram sockets.
#include "desktop_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace zelq::desktop {
namespace {

// Counts packets, not bytes: at 584 bytes each, a full queue holds about 5.8 MB.
constexpr size_t kMostWaiting = 10000;

bool Address(const std::filesystem::path& path, sockaddr_un* out) {
  std::string p = path.string();
  // The equal case fails too, since the terminating zero must fit: with Linux's 108-byte sun_path,
  // a path of 107 bytes passes and one of 108 does not.
  if (p.size() >= sizeof out->sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memset(out, 0, sizeof *out);
  out->sun_family = AF_UNIX;
  std::memcpy(out->sun_path, p.c_str(), p.size() + 1);
  return true;
}

}  // namespace

// Owned jointly by the Channel and both detached threads. The descriptors close only when the last
// of them lets go, so a thread never polls a number that has been closed and reused.
struct Channel::Shared {
  int socket = -1;
  int stop = -1;
  Handler handler;
  // Packets read and not yet handled: the socket is drained at once (its
  // queue is short), the handler may wait on a window's thread meanwhile.
  std::mutex lock;
  std::condition_variable ready;
  std::deque<Packet> waiting;
  bool stopping = false;
  ~Shared() {
    if (socket >= 0) close(socket);
    if (stop >= 0) close(stop);
  }
};

std::shared_ptr<Channel> Channel::Open(const std::filesystem::path& socketPath, Handler handler) {
  sockaddr_un address;
  if (!Address(socketPath, &address)) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->handler = std::move(handler);
  shared->socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  shared->stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The destructor of Shared closes whichever of the two did open.
  if (shared->socket < 0 || shared->stop < 0) return nullptr;
  int on = 1;
  // Set before bind, because packets can arrive from then on and the receiving loop drops those
  // without the sender's ids.
  setsockopt(shared->socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  // A socket file of an earlier process of our id is stale.
  unlink(socketPath.c_str());
  if (bind(shared->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
  // The threads own what they need; a channel that goes away only tells them to stop.
  std::thread([shared] {
    for (;;) {
      std::unique_lock<std::mutex> g(shared->lock);
      shared->ready.wait(g, [&] { return shared->stopping || !shared->waiting.empty(); });
      // Checked before the queue, so packets still waiting at a stop are dropped, not handled.
      if (shared->stopping) return;
      Packet packet = shared->waiting.front();
      shared->waiting.pop_front();
      // The handler runs unlocked; otherwise a slow one would keep the receiving thread from
      // draining the socket. With this single thread, packets are handled one at a time in order
      // of arrival.
      g.unlock();
      shared->handler(packet);
    }
  }).detach();
  std::thread([shared] {
    const uid_t self = getuid();
    // Ends the handler thread along with this one. The flag changes under the lock, so the wake
    // cannot fall between the other thread's test and its wait.
    auto stop = [&] {
      std::lock_guard<std::mutex> g(shared->lock);
      shared->stopping = true;
      shared->ready.notify_all();
    };
    for (;;) {
      pollfd fds[2] = {{shared->socket, POLLIN, 0}, {shared->stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return stop();
      }
      // Looked at before the socket, so a steady flow of packets cannot put off the stop.
      if (fds[1].revents) return stop();
      Packet packet;
      iovec io{&packet, sizeof packet};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      msghdr msg{};
      msg.msg_iov = &io;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      // Does not block even if the packet poll reported is gone: a blocked read would not notice
      // the stop event.
      ssize_t n = recvmsg(shared->socket, &msg, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return stop();
      }
      const ucred* sender = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
          sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      // Only our own user's programs (or root) may drive our windows.
      if (!sender || (sender->uid != self && sender->uid != 0)) continue;
      // The size is tested first, as a short datagram leaves the remaining fields at their
      // defaults, which could pass as valid.
      if (n != static_cast<ssize_t>(sizeof packet) || !WellFormed(packet)) continue;
      std::lock_guard<std::mutex> g(shared->lock);
      // As a window's queue, this one has a limit; past it packets are dropped.
      if (shared->waiting.size() < kMostWaiting) {
        shared->waiting.push_back(packet);
        shared->ready.notify_one();
      }
    }
  }).detach();
  return std::shared_ptr<Channel>(new Channel(shared));
}

// Wakes the receiving thread but joins neither. A handler call may still be running after this
// returns, so whatever the handler captures must outlive it.
Channel::~Channel() {
  uint64_t one = 1;
  if (write(shared_->stop, &one, sizeof one) < 0) {
    // The thread then ends with the process.
  }
}

bool WellFormed(const Packet& p) {
  if (p.magic != kPacketMagic || p.version != 1 || p.reserved != 0) return false;
  const bool noGuid = std::all_of(std::begin(p.guid), std::end(p.guid), [](uint8_t b) { return b == 0; });
  const bool noName =
      p.nameLength == 0 && std::all_of(std::begin(p.name), std::end(p.name), [](char16_t c) { return c == 0; });
  // The kind comes straight from the socket and may hold a number outside the enum; such a packet
  // matches no case and is refused at the end.
  switch (p.kind) {
    case PacketKind::kPost:
      return p.window != 0 && p.flags == 0 && noGuid && noName;
    case PacketKind::kBroadcast:
      return p.window == 0 && p.flags == 0 && noGuid && noName;
    case PacketKind::kActivate:
      return p.window != 0 && p.message == 0 && p.flags == 0 && p.wParam == 0 && p.lParam == 0 && noGuid && noName;
    case PacketKind::kKey:
      return p.window == 0 && p.message > 0 && p.message < 256 && p.wParam <= 0xFFFF && p.lParam == 0 &&
             (p.flags & ~3u) == 0 && noGuid && noName;
    case PacketKind::kDeviceChange:
      // A name has at most 259 units, and the units after it must be zero, so a name that passes
      // is always terminated.
      return p.window == 0 && p.message == 0 && p.wParam == 0 && p.lParam == 0 && (p.flags & ~1u) == 0 &&
             p.nameLength < kNameUnits &&
             std::all_of(p.name + p.nameLength, std::end(p.name), [](char16_t c) { return c == 0; });
  }
  return false;
}

// All callers share one unbound socket, made on first use and kept for the life of the process;
// each packet carries its own destination.
bool SendPacket(const std::filesystem::path& socketPath, const Packet& packet) {
  static std::once_flag once;
  static int sender = -1;
  std::call_once(once, [] {
    sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A receiver whose queue stays full does not hold us for long.
    timeval limit{1, 0};
    // Once the second is over, sendto fails with EAGAIN, which the loop below does not retry.
    if (sender >= 0) setsockopt(sender, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  });
  sockaddr_un address;
  if (sender < 0 || !Address(socketPath, &address)) return false;
  ssize_t n;
  do {
    n = sendto(sender, &packet, sizeof packet, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               sizeof address);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof packet);
}

}  // namespace zelq::desktop
