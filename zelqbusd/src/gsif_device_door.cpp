/*
 * Opens the GSIF driver's device for a program and wraps the file object in a connection that
 * stands for the program's handle. The connection's life is the handle's: it raises the shared
 * count when made, and closes the file object and lowers the count when destroyed.
 */
#include "gsif_device_door.h"

#include "win32/errors.h"
#include "zelq/machine.h"
#include "zelq/nt_host.h"
#include "zelq/nt_pnp.h"

namespace zelqbus {

namespace {

class Handle final : public zelq::DeviceConnection {
 public:
  Handle(PFILE_OBJECT file, std::shared_ptr<std::atomic<int>> open) : file_(file), open_(std::move(open)) { ++*open_; }
  // The file object closes before the count falls, so a count of zero means the closes are done
  // too.
  ~Handle() override {
    zelq::nt::CloseDevice(file_);
    --*open_;
  }
  // The driver serves no request of its own.
  uint32_t Control(uint32_t, uint64_t, uint32_t, uint64_t, uint32_t, uint32_t*) override {
    return ERROR_INVALID_FUNCTION;
  }

 private:
  PFILE_OBJECT file_;
  std::shared_ptr<std::atomic<int>> open_;
};

}  // namespace

std::unique_ptr<zelq::DeviceConnection> GsifDeviceDoor::Open(std::shared_ptr<zelq::DeviceCaller>, uint32_t* error) {
  zelq::nt::Requester who;
  // Without the setting the caller counts as an administrator; a value other than "1" takes that
  // away.
  who.administrator = zelq::MachineSetting("user.admin", "1") == "1";
  PFILE_OBJECT file;
  NTSTATUS status = zelq::nt::OpenDevice(u"\\DosDevices\\VADUD60", who, &file);
  // A device that is being deleted is reported as access denied, not as missing.
  if (!NT_SUCCESS(status)) {
    *error = status == STATUS_OBJECT_NAME_NOT_FOUND                              ? ERROR_FILE_NOT_FOUND
             : status == STATUS_ACCESS_DENIED || status == STATUS_DELETE_PENDING ? ERROR_ACCESS_DENIED
                                                                                 : ERROR_GEN_FAILURE;
    return nullptr;
  }
  return std::make_unique<Handle>(file, open_);
}

}  // namespace zelqbus
