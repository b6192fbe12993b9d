// Opening devices, shared by CreateFile and the device transport.
#pragma once
#include <memory>
#include <string>

#include "zelq/device.h"
#include "zelq/handles.h"

namespace zelq {

// An open device handle.
class DeviceObject : public KernelObject {
 public:
  DeviceObject(std::shared_ptr<DeviceCaller> caller, std::unique_ptr<DeviceConnection> connection)
      : caller_(std::move(caller)), connection_(std::move(connection)) {}
  ~DeviceObject() override { connection_.reset(); }
  DeviceConnection& connection() { return *connection_; }

 private:
  std::shared_ptr<DeviceCaller> caller_;
  std::unique_ptr<DeviceConnection> connection_;
};

// Opens "\\.\NAME" given NAME: a provider of this process first, then a
// serving process. Null with a Win32 error code in *error.
std::shared_ptr<DeviceObject> OpenDevice(const std::string& name, uint32_t* error);

// The served-by-another-process half (device_client.cpp).
std::unique_ptr<DeviceConnection> OpenServedDevice(const std::string& name, uint32_t* error);

}  // namespace zelq
