// Interfaces behind a FakeBusDriver, for tests of the core I/O layer and
// what builds on it: the handler answers enumeration, names, models,
// features, registration and the mixer's name queries from a table, gives
// any other command a fixed answer, and makes chosen commands fail with a
// driver status. Sent commands are read back decoded.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "FakeBusDriver.h"

// An opcode as a number.
constexpr uint32_t Op(ApiOpcode opcode) { return static_cast<uint32_t>(opcode); }

class FakeInterfaces {
 public:
  struct Interface {
    uint64_t id = 0;
    uint32_t model = 7;
    std::u16string name = u"Interface";
    bool ready = true;
    bool present = true;
    std::set<uint32_t> features = {0, 1, 2};
    std::vector<std::u16string> inputNames;    // GetMixInputName; answer 1 when named
    std::vector<std::u16string> destinations;  // GetMixDestinationName; answer index + 1
    std::vector<std::u16string> presets;       // GetDevicePresetName; answer index + 1
  };

  // One command as sent: its opcode and its fields in table order, numbers
  // as they are, a BufferRef as its capacity, a descriptor as its function.
  struct Sent {
    uint32_t opcode = 0;
    std::vector<uint64_t> fields;
    bool operator==(const Sent&) const = default;
  };

  // Installs itself as the driver's handler; the driver must outlive it.
  explicit FakeInterfaces(FakeBusDriver& driver);
  ~FakeInterfaces();
  FakeInterfaces(const FakeInterfaces&) = delete;
  FakeInterfaces& operator=(const FakeInterfaces&) = delete;

  void Add(Interface interface);
  void Clear();
  // The answer of every command of this opcode not answered from the table.
  void SetAnswer(uint32_t opcode, uint32_t answer);
  // Commands of this opcode not answered from the table get the text in
  // their first text field and the value in their first output field.
  void SetText(uint32_t opcode, std::u16string text);
  void SetOutput(uint32_t opcode, uint32_t value);
  // From now on the opcode leaves this driver status (0: succeeds again).
  void Fail(uint32_t opcode, int32_t code, const char* driverFile = "zelqfw.sys");
  // The client id RegisterClient answers (default 7).
  void SetClientId(uint32_t id) { SetAnswer(Op(ApiOpcode::RegisterClient), id); }
  // The preset name SaveDevicePreset last received, as the driver reads it
  // (up to the NUL within the capacity sent).
  std::u16string SavedPresetName() const;

  // CtlCallApi commands since the last Forget, decoded; the handshake is left out.
  std::vector<Sent> Commands() const;
  std::vector<uint32_t> Opcodes() const;
  void Forget();

 private:
  uint32_t Answer(const FakeBusDriver::Command& command, zelq::DeviceCaller& caller);

  FakeBusDriver& driver_;
  mutable std::mutex lock_;
  std::vector<Interface> interfaces_;
  std::map<uint32_t, uint32_t> answers_;
  std::map<uint32_t, std::u16string> texts_;
  std::map<uint32_t, uint32_t> outputs_;
  std::map<uint32_t, std::pair<int32_t, std::string>> failures_;
  std::u16string savedPresetName_;
};
