// \\.\VADUD60 for the user's programs: each handle is a file object on the
// GSIF driver's device, opened and closed as the I/O manager does it (the
// device's security, then create and close requests down its stack), so
// the driver counts it and a removal waits until it is closed.
#pragma once
#include <atomic>
#include <memory>

#include "zelq/device_server.h"

namespace zelqbus {

class GsifDeviceDoor final : public zelq::DeviceProvider {
 public:
  // `open` counts the handles the programs hold.
  explicit GsifDeviceDoor(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {}

  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller>, uint32_t* error) override;

 private:
  std::shared_ptr<std::atomic<int>> open_;
};

}  // namespace zelqbus
