// A bus driver for tests, served in this process under the bus device's
// name. It answers the control requests as the real driver does, reads and
// writes the caller's memory only through its DeviceCaller, records every
// request, and delivers records through the session's ring or as queued
// procedure calls to the session's worker.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ApiCommands.h"
#include "DriverProtocol.h"
#include "zelq/device.h"

// Stores a fake's setting under its lock: a handler reads the settings on
// the caller's thread.
template <class Field, class Value>
void StoreLocked(std::mutex& lock, Field& field, Value&& value) {
  std::lock_guard<std::mutex> g(lock);
  field = std::forward<Value>(value);
}

class FakeBusDriver : public zelq::DeviceProvider, public std::enable_shared_from_this<FakeBusDriver> {
 public:
  // One control request as it arrived.
  struct Request {
    uint32_t code = 0;    // as sent
    uint32_t number = 0;  // the request number it stands for
    bool composed = false;
    uint64_t block = 0;  // the DriverRequest fields
    uint32_t value = 0;
    uint64_t argument = 0;
    std::vector<uint8_t> args;  // CtlCallApi: the argument block as read
  };

  // A command of CtlCallApi as a handler sees it.
  struct Command {
    uint32_t opcode = 0;
    uint64_t blockAddress = 0;
    const ApiCommandInfo* info = nullptr;
    std::vector<uint8_t> block;

    uint64_t StatusAddress() const;
    // Field i (in table order) of a number or address kind.
    uint64_t Word(size_t field) const;
    BufferRef Ref(size_t field) const;
    CallbackDescriptor Callback(size_t field) const;

    // The interface the command is about: its first field, when that is a
    // device id.
    std::optional<uint64_t> DeviceId() const;
    // The entry of devices (anything with an `id`) the command is about;
    // null when it names none or one not in the list.
    template <class Device>
    const Device* FindDevice(const std::vector<Device>& devices) const {
      const std::optional<uint64_t> id = DeviceId();
      for (const Device& d : devices)
        if (id && d.id == *id) return &d;
      return nullptr;
    }
    // Answers GetDeviceId from devices: the id at the asked index (0 past
    // the end) into the value buffer, when the buffer has room for it.
    template <class Device>
    void AnswerDeviceId(zelq::DeviceCaller& caller, const std::vector<Device>& devices) const {
      const uint64_t index = Word(1);
      WriteDeviceId(caller, index < devices.size() ? devices[index].id : 0);
    }

   private:
    void WriteDeviceId(zelq::DeviceCaller& caller, uint64_t id) const;
  };
  // Answers one command (opcode 3 and up); the default answers 0.
  using Handler = std::function<uint32_t(const Command&, zelq::DeviceCaller&)>;

  // Creates the driver and serves the bus device with it.
  static std::shared_ptr<FakeBusDriver> Install();
  // Stops serving the device; open handles keep working.
  void Uninstall();

  void SetProbeAnswer(uint32_t answer);      // default 1: composed codes
  void SetStartAnswer(uint32_t answer);      // default 1
  void SetHandshakeAnswer(uint32_t answer);  // default 0
  void SetCookie(uint64_t cookie);
  // From now on every control request fails with this Win32 error (0: none).
  void RefuseRequests(uint32_t error);
  void SetHandler(Handler handler);
  // Runs on the caller's thread inside CtlStartSession, once the session is
  // known and before the answer goes back.
  void SetStartHook(std::function<void()> hook);

  // Writes a record into the ring, publishes it and sets the session's
  // event. False without an open session or when the ring is full.
  bool PostRingRecord(uint32_t type, const void* payload, size_t size);
  // Queues a record of the caller's memory to the session's worker; fills in
  // its block address. False without an open session.
  bool PostApcRecord(DriverRecord* record);
  // Writes any write index (a misbehaving driver) and sets the event.
  bool PokeWriteIndex(uint32_t index);

  std::vector<Request> Requests() const;
  // Opcodes of CtlCallApi, in order.
  std::vector<uint32_t> Opcodes() const;
  std::vector<uint64_t> Acks() const;
  void ClearRequests();
  int Opens() const;
  int Closes() const;
  bool SessionOpen() const;
  uint64_t SessionBlockAddress() const;

  // A driver error as the driver reports it: code and driver file.
  static bool WriteStatus(zelq::DeviceCaller& caller, uint64_t statusAddress, int32_t code, const char* file);
  // UTF-16 text into a text BufferRef, cut to its capacity with the NUL.
  static bool WriteText(zelq::DeviceCaller& caller, const BufferRef& ref, const std::u16string& text);

  std::unique_ptr<zelq::DeviceConnection> Open(std::shared_ptr<zelq::DeviceCaller> caller, uint32_t* error) override;

 private:
  class Connection;
  struct Session {
    Connection* connection = nullptr;
    std::shared_ptr<zelq::DeviceCaller> caller;
    uint64_t block = 0;
    uint32_t writeIndex = 0;
  };

  uint32_t Control(Connection& connection, uint32_t code, uint64_t in, uint32_t inSize, uint64_t out, uint32_t outSize,
                   uint32_t* returned);
  void Closed(Connection& connection);
  bool BlockWord(uint64_t offset, uint64_t* value, size_t size) const;  // lock held

  mutable std::mutex lock_;
  uint32_t probeAnswer_ = 1;
  uint32_t startAnswer_ = 1;
  uint32_t handshakeAnswer_ = 0;
  uint64_t cookie_ = 0x5E551011C00C1Eull;
  uint32_t refuse_ = 0;
  Handler handler_;
  std::function<void()> startHook_;
  Session session_;
  std::vector<Request> requests_;
  std::vector<uint64_t> acks_;
  int opens_ = 0;
  int closes_ = 0;
};
