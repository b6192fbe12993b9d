// The desktop's datagram sockets.
#include "desktop_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace zelq::desktop {
namespace {

bool Address(const std::filesystem::path& path, sockaddr_un* out) {
  std::string p = path.string();
  // The path and its NUL must both fit, hence >=. With the 108 bytes Linux gives sun_path, 107
  // characters are the most.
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

// Held by both the channel and its thread. The descriptors close when the last of them lets go, so
// the thread never polls a number that has been closed and reused.
struct Channel::Shared {
  int socket = -1;
  int stop = -1;
  Handler handler;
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
  // Returning here also closes whichever of the two did open, through ~Shared.
  if (shared->socket < 0 || shared->stop < 0) return nullptr;
  int on = 1;
  // Asks the kernel to attach the sender's credentials. It is set before bind so that no datagram
  // can arrive without them, as the thread drops those.
  setsockopt(shared->socket, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  // A socket file of an earlier process of our id is stale.
  unlink(socketPath.c_str());
  if (bind(shared->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
  // The thread owns what it needs; a channel that goes away only tells it to stop.
  std::thread([shared] {
    const uid_t self = getuid();
    for (;;) {
      pollfd fds[2] = {{shared->socket, POLLIN, 0}, {shared->stop, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Stop is looked at before the socket, so packets still queued at that point are not
      // handled.
      if (fds[1].revents) return;
      Packet packet;
      iovec io{&packet, sizeof packet};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
      msghdr msg{};
      msg.msg_iov = &io;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      // Does not wait even though poll reported data: if the datagram turned out to be gone, a
      // blocking read would no longer notice the stop signal.
      ssize_t n = recvmsg(shared->socket, &msg, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return;
      }
      const ucred* sender = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
          sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      // Only our own user's programs (or root) may drive our windows.
      if (!sender || (sender->uid != self && sender->uid != 0)) continue;
      if (n != static_cast<ssize_t>(sizeof packet) || packet.magic != kPacketMagic || packet.version != 1) continue;
      // Bounds the length before the handler sees it, so the handler can use it as a count of name
      // units.
      if (packet.nameLength > kNameUnits) continue;
      // Runs on the channel's thread, so a slow handler delays the packets behind it. ~Channel
      // does not wait for it, so whatever the handler captured must outlive a call still in
      // progress.
      shared->handler(packet);
    }
  }).detach();
  return std::shared_ptr<Channel>(new Channel(shared));
}

Channel::~Channel() {
  uint64_t one = 1;
  // The write makes the eventfd readable, which wakes the poll in the thread.
  if (write(shared_->stop, &one, sizeof one) < 0) {
    // The thread then ends with the process.
  }
}

bool SendPacket(const std::filesystem::path& socketPath, const Packet& packet) {
  // One socket serves every send of the process and is never closed. call_once lets several
  // threads make the first send together.
  static std::once_flag once;
  static int sender = -1;
  std::call_once(once, [] {
    sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A receiver whose queue stays full does not hold us for long.
    timeval limit{1, 0};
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
