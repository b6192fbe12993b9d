// Serving a device to other processes.
//
// A DeviceServer listens on DeviceSocketPath(name); every CreateFile of
// "\\.\NAME" in another process becomes one connection, opened through the
// provider with a DeviceCaller for that process: its memory is reached by
// address, its events are signalled by handle value. A connection ends when
// the handle is closed or its process dies; the provider sees its
// DeviceConnection destroyed, and the caller then answers false to every call.
//
// Only processes of the server's own user are served (any when it runs as
// root); others are hung up on at accept. A connection costs a thread only
// once its client has said hello, which it must do within seconds; a user's
// connections still silent are few, the oldest giving way to new ones, and a
// user holds a bounded number of open handles.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "zelq/device.h"

namespace zelq {

class DeviceServer {
 public:
  DeviceServer(std::string name, std::shared_ptr<DeviceProvider> provider);
  ~DeviceServer();  // Stop()
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Starts serving on a thread of its own. A socket file left by a server
  // that died is replaced. Returns a Win32 error: ERROR_ALREADY_EXISTS when a
  // live server (or this one) already serves the name, ERROR_INVALID_NAME
  // for a name that cannot be a file name, ERROR_CANTOPEN when the socket
  // cannot be set up.
  uint32_t Start();

  // Stops accepting, removes the socket file and ends every connection; their
  // clients' next requests fail. Waits for requests in progress, so it must
  // not be called from inside one.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelq
