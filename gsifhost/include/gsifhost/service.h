// The GSIF door of the kernel's process: zelqgsif's way to the interface.
// GSIF hosts call the driver directly, so the host runs here, beside the
// driver, and the user's program sends it samples and takes the inputs
// over the socket run/gsif.sock (this user's peers only).
//
// A request is one line of tab-separated words:
//   stream OUTPUTS INPUTS RATE FRAMES
// channels as comma lists of indexes ("-" for none), then the outputs'
// samples (FRAMES x outputs 32-bit words, interleaved) follow it. The
// answer is "ok BUFFER" once the stream runs (or "error: ..."), then the
// inputs' samples (FRAMES x inputs words), then "done".
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zelqbus/door_server.h"

namespace gsifhost {

class Service {
 public:
  Service() = default;
  // Ends every stream and stops listening.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool Start(std::string* error);
  // Runs a change of the GSIF devices with no host call under way; with
  // dropHosts, every stream ends first and lets its interface go (the
  // device is about to be removed).
  void Exclusive(bool dropHosts, const std::function<void()>& change);

  class Stream;

 private:
  void Serve(int fd, const std::string& line);
  bool Stopping() { return door_.Stopping(); }

  // Host calls against device changes.
  std::mutex hostsLock_;
  std::vector<Stream*> streams_;  // under hostsLock_
  zelqbus::DoorServer door_;      // last: its threads use the rest
};

}  // namespace gsifhost
