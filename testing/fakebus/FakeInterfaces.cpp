/*
 * Plays a list of interfaces behind the fake driver by installing itself as its command handler. A
 * command meets the set failures first, then the cases answered from the interfaces, and last the
 * texts, outputs and answers kept per opcode. lock_ guards these tables, as Answer runs on the
 * caller's thread while a test may change them. Commands works the other way and decodes what the
 * driver recorded.
 */
#include "FakeInterfaces.h"

FakeInterfaces::FakeInterfaces(FakeBusDriver& driver) : driver_(driver) {
  // Without this entry registering would answer 0, like any opcode with nothing set; SetAnswer can
  // replace it.
  answers_[Op(ApiOpcode::RegisterClient)] = 7;
  driver_.SetHandler([this](const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) { return Answer(c, caller); });
}

// The handler holds this object's address. The driver calls a copy of it outside its lock, so no
// command may still be running when this object goes.
FakeInterfaces::~FakeInterfaces() { driver_.SetHandler(nullptr); }

void FakeInterfaces::Add(Interface interface) {
  std::lock_guard<std::mutex> g(lock_);
  interfaces_.push_back(std::move(interface));
}

void FakeInterfaces::Clear() {
  std::lock_guard<std::mutex> g(lock_);
  interfaces_.clear();
}

void FakeInterfaces::SetAnswer(uint32_t opcode, uint32_t answer) {
  std::lock_guard<std::mutex> g(lock_);
  answers_[opcode] = answer;
}

void FakeInterfaces::SetText(uint32_t opcode, std::u16string text) {
  std::lock_guard<std::mutex> g(lock_);
  texts_[opcode] = std::move(text);
}

void FakeInterfaces::SetOutput(uint32_t opcode, uint32_t value) {
  std::lock_guard<std::mutex> g(lock_);
  outputs_[opcode] = value;
}

// A failure holds for each later command with the opcode until a code of 0 removes it.
void FakeInterfaces::Fail(uint32_t opcode, int32_t code, const char* driverFile) {
  std::lock_guard<std::mutex> g(lock_);
  if (code == 0)
    failures_.erase(opcode);
  else
    failures_[opcode] = {code, driverFile};
}

std::u16string FakeInterfaces::SavedPresetName() const {
  std::lock_guard<std::mutex> g(lock_);
  return savedPresetName_;
}

namespace {

uint32_t NameAt(zelq::DeviceCaller& caller, const BufferRef& ref, const std::vector<std::u16string>& names,
                uint64_t index, uint32_t answer) {
  // Past the last name the answer is 0 and the buffer stays untouched.
  if (index >= names.size()) return 0;
  FakeBusDriver::WriteText(caller, ref, names[index]);
  return answer;
}

}  // namespace

uint32_t FakeInterfaces::Answer(const FakeBusDriver::Command& c, zelq::DeviceCaller& caller) {
  std::lock_guard<std::mutex> g(lock_);
  if (auto failure = failures_.find(c.opcode); failure != failures_.end()) {
    FakeBusDriver::WriteStatus(caller, c.StatusAddress(), failure->second.first, failure->second.second.c_str());
    return 0;
  }
  // Points into interfaces_ and stays valid because lock_ is held until the answer is made.
  const Interface* device = c.FindDevice(interfaces_);
  switch (c.opcode) {
    case Op(ApiOpcode::GetDeviceId):
      c.AnswerDeviceId(caller, interfaces_);
      return 0;
    case Op(ApiOpcode::IsDeviceReady):
      return device && device->ready;
    case Op(ApiOpcode::IsDevicePresent):
      return device && device->present;
    case Op(ApiOpcode::HasDeviceFeature):
      return device && device->features.count(static_cast<uint32_t>(c.Word(1)));
    case Op(ApiOpcode::GetDeviceModel):
      return device ? device->model : 0;
    case Op(ApiOpcode::GetDeviceString):
      // Only string 0 is served, as the name; the buffer is left alone for other indexes.
      if (device && c.Word(1) == 0) FakeBusDriver::WriteText(caller, c.Ref(2), device->name);
      return 0;
    case Op(ApiOpcode::GetMixInputName):
      return device ? NameAt(caller, c.Ref(2), device->inputNames, c.Word(1), 1) : 0;
    case Op(ApiOpcode::GetMixDestinationName):
      // The answer is the index plus one: with two names, indexes 0, 1 and 2 answer 1, 2 and 0, so
      // each answer can serve as the next index until 0 ends the walk.
      return device ? NameAt(caller, c.Ref(2), device->destinations, c.Word(1), static_cast<uint32_t>(c.Word(1)) + 1)
                    : 0;
    case Op(ApiOpcode::GetDevicePresetName):
      return device ? NameAt(caller, c.Ref(2), device->presets, c.Word(1), static_cast<uint32_t>(c.Word(1)) + 1) : 0;
    case Op(ApiOpcode::SaveDevicePreset): {  // the driver reads what the capacity allows
      BufferRef ref = c.Ref(2);
      // Capacity is in bytes: 8 give 4 units, and "Mix" with its NUL is saved as "Mix". Text
      // without a NUL is kept whole.
      std::u16string text(ref.capacity / 2, u'\0');
      if (!caller.ReadMemory(ref.address, text.data(), text.size() * 2)) return 0;
      savedPresetName_ = text.substr(0, text.find(u'\0'));
      return 0;
    }
    default:
      break;
  }
  // Opcodes without a case above are filled in by field kind, so a command with two text fields
  // gets the same text in both.
  for (size_t f = 0; c.info && f < c.info->fieldCount; ++f) {
    const ApiFieldKind kind = c.info->fields[f].kind;
    if (auto text = texts_.find(c.opcode); kind == ApiFieldKind::TextRef && text != texts_.end())
      FakeBusDriver::WriteText(caller, c.Ref(f), text->second);
    if (auto out = outputs_.find(c.opcode); kind == ApiFieldKind::OutputAddress && out != outputs_.end())
      caller.WriteMemory(c.Word(f), &out->second, sizeof out->second);
  }
  auto answer = answers_.find(c.opcode);
  return answer == answers_.end() ? 0 : answer->second;
}

// Turns each recorded command into plain numbers a test can compare: a buffer becomes its
// capacity, a callback its function, other fields their value. The handshake is left out.
std::vector<FakeInterfaces::Sent> FakeInterfaces::Commands() const {
  std::vector<Sent> sent;
  for (const FakeBusDriver::Request& r : driver_.Requests()) {
    if (r.number != CtlCallApi || r.value == 0) continue;
    FakeBusDriver::Command c;
    c.opcode = r.value;
    c.info = FindApiCommand(r.value);
    c.block = r.args;
    Sent s{r.value, {}};
    for (size_t f = 0; c.info && f < c.info->fieldCount; ++f) {
      switch (c.info->fields[f].kind) {
        case ApiFieldKind::TextRef:
        case ApiFieldKind::ValueRef:
          s.fields.push_back(c.Ref(f).capacity);
          break;
        case ApiFieldKind::Callback:
          s.fields.push_back(c.Callback(f).function);
          break;
        default:
          s.fields.push_back(c.Word(f));
      }
    }
    sent.push_back(std::move(s));
  }
  return sent;
}

std::vector<uint32_t> FakeInterfaces::Opcodes() const {
  std::vector<uint32_t> opcodes;
  for (const Sent& s : Commands()) opcodes.push_back(s.opcode);
  return opcodes;
}

// Clears the driver's record of requests and acks; the interfaces, the set answers and the saved
// preset name stay.
void FakeInterfaces::Forget() { driver_.ClearRequests(); }
