// The Windows headers first: the kernel's reuse their names.
#include "win32/errors.h"
#include "win32/registry.h"
// then
#include <sys/mman.h>

#include <atomic>
#include <cstdio>

#include "gsifhost/host.h"
#include "zelq/nt_short_address.h"

namespace gsifhost {

// One mapping cut into a run of samples for each open channel, outputs first, then inputs. The
// driver holds this object's address as its callback context, so it lives on the heap and must
// stay put until another context is registered or the interface is closed.
struct Host::Buffers {
  ~Buffers() {
    if (memory) munmap(memory, bytes);
  }
  void* memory = nullptr;
  size_t bytes = 0;
  std::vector<int32_t*> outputs;
  std::vector<int32_t*> inputsWritable;
  std::vector<const int32_t*> inputs;
  BufferClient* client = nullptr;
  uint32_t samples = 0;
  // Counted by one period at a time (the driver's transfer lock orders
  // them), read by anyone: no read-modify-write needed.
  std::atomic<uint64_t> wraps{0};
};

namespace {

std::u16string ClassKey() {
  const GUID& g = gsif::kInterfaceClass;
  // The braced GUID takes 38 characters and the terminator one more, so 40 is enough.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  std::u16string key = u"System\\CurrentControlSet\\Control\\DeviceClasses\\";
  for (const char* c = text; *c; ++c) key += static_cast<char16_t>(*c);
  return key;
}

// True only for a REG_DWORD of exactly four bytes. A missing key leaves the value untouched, so
// callers set a default first.
bool ReadDword(HKEY root, const std::u16string& path, const char16_t* name, DWORD* value) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof *value;
  LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  RegCloseKey(key);
  return s == ERROR_SUCCESS && type == REG_DWORD && size == sizeof *value;
}

// Interfaces of the class that are enabled, in the key's order.
std::vector<std::u16string> EnabledInterfaceKeys() {
  std::vector<std::u16string> found;
  std::u16string base = ClassKey();
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, base.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return found;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Room on the way in, the name's length on the way out, so it is set anew for each key.
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The "#" key below a device's key has two children used here: Control, whose Linked value of
    // 1 marks the interface enabled, and Device Parameters, where Find reads the driver's
    // addresses.
    std::u16string reference = base + u"\\" + std::u16string(name, length) + u"\\#";
    DWORD linked = 0;
    if (ReadDword(HKEY_LOCAL_MACHINE, reference + u"\\Control", u"Linked", &linked) && linked == 1)
      found.push_back(reference + u"\\Device Parameters");
  }
  RegCloseKey(key);
  return found;
}

}  // namespace

// Goes from registry values to a routine and a device extension, calls the routine for an object,
// and asks that object for the GSIF interface. A failure at any step gives null and a reason.
std::unique_ptr<Host> Host::Find(size_t index, std::string* error) {
  std::vector<std::u16string> keys = EnabledInterfaceKeys();
  if (index >= keys.size()) {
    *error = "no GSIF interface enabled";
    return nullptr;
  }
  DWORD entry = 0, extension = 0;
  // The results are not looked at here: the check of both resolved addresses below decides.
  ReadDword(HKEY_LOCAL_MACHINE, keys[index], gsif::kGetInterfaceValue, &entry);
  ReadDword(HKEY_LOCAL_MACHINE, keys[index], gsif::kDeviceExtensionValue, &extension);
  // The values are the kernel's short names for the driver's addresses.
  auto getInterface = reinterpret_cast<gsif::GetInterfaceRoutine>(zelq::nt::ResolveShortAddress(entry));
  void* device = zelq::nt::ResolveShortAddress(extension);
  if (!getInterface || !device) {
    *error = "the interface's key names no driver entry";
    return nullptr;
  }
  gsif::InterfaceRecord record{};
  if (!NT_SUCCESS(getInterface(&record, device)) || !record.interfaceAddress) {
    *error = "the driver has no interface to give";
    return nullptr;
  }
  auto* object = reinterpret_cast<gsif::Interface*>(static_cast<uintptr_t>(record.interfaceAddress));
  void* own = nullptr;
  if (!NT_SUCCESS(object->QueryInterface(gsif::kInterfaceId, &own)) || !own) {
    *error = "the object is no GSIF interface";
    return nullptr;
  }
  return std::unique_ptr<Host>(new Host(static_cast<gsif::Interface*>(own)));
}

// The callback is registered with an empty Buffers, so a wrap before the first open finds no
// client and is merely counted.
Host::Host(gsif::Interface* interface) : interface_(interface), buffers_(std::make_unique<Buffers>()) {
  interface_->SetCallbacks(0, reinterpret_cast<uintptr_t>(&Wrapped), reinterpret_cast<uintptr_t>(buffers_.get()));
}

// The order matters: the driver stops and closes before the interface is released, and buffers_, a
// member, is unmapped only after this body has run.
Host::~Host() {
  if (running_) Stop();
  Close();
  interface_->Release();
}

// The context is the Buffers object and not the Host, so Open can switch callback, client and
// memory together by registering a new one.
void Host::Wrapped(ULONG64, ULONG64 context) {
  auto* b = reinterpret_cast<Buffers*>(static_cast<uintptr_t>(context));
  b->wraps.store(b->wraps.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (b->client) b->client->OnBuffer(b->outputs.data(), b->inputs.data(), b->samples);
}

ULONG Host::Version(gsif::VersionRecord* record) { return interface_->Command(gsif::kGetVersion, 0, record); }

ULONG Host::Capabilities(gsif::HwCapsRecord* record) {
  ULONG answer = interface_->Command(gsif::kGetHwCaps, 0, record);
  // The driver counts bytes and the host 32-bit samples: 256 bytes make 64 samples.
  bufferSize_ = record->bufferBytes / 4;
  return answer;
}

// Capabilities has to come first, since bufferSize_ is 0 until then. Everything is built in a
// fresh Buffers, which an early return unmaps, while buffers_ stays as it was.
ULONG Host::Open(const std::vector<ULONG>& outputs, const std::vector<ULONG>& inputs, ULONG rateFlags,
                 BufferClient* client) {
  auto fresh = std::make_unique<Buffers>();
  size_t channels = outputs.size() + inputs.size();
  // Two outputs and two inputs of 64 samples take 4 x 64 x 4 = 1024 bytes. The minimum of 1 is
  // there because mmap refuses a length of zero.
  fresh->bytes = std::max<size_t>(1, channels * bufferSize_ * sizeof(int32_t));
  // The interface names buffers in 32 bits.
  void* p = mmap(nullptr, fresh->bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (p == MAP_FAILED) return gsif::kResultFailed;
  fresh->memory = p;
  fresh->samples = bufferSize_;
  fresh->client = client;
  auto* at = static_cast<int32_t*>(p);
  gsif::OpenRecord record{};
  // Nothing is lost in the narrowing, as MAP_32BIT keeps the mapping in the low 2 GB.
  auto name = [](const int32_t* b) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b)); };
  for (ULONG c : outputs) {
    // The index goes straight into the record's arrays, so it is checked before the first write.
    if (c >= gsif::kMaxChannels) return gsif::kResultFailed;
    record.outputUsed[c] = 1;
    record.outputBuffer[c] = name(at);
    // The client sees buffers in the order of the list, the driver by channel: for outputs 5 and
    // 2, outputs[0] is channel 5 and outputs[1] is channel 2.
    fresh->outputs.push_back(at);
    at += bufferSize_;
  }
  for (ULONG c : inputs) {
    if (c >= gsif::kMaxChannels) return gsif::kResultFailed;
    record.inputUsed[c] = 1;
    record.inputBuffer[c] = name(at);
    fresh->inputsWritable.push_back(at);
    fresh->inputs.push_back(at);
    at += bufferSize_;
  }
  record.bufferBytes = bufferSize_ * 4;
  record.rateFlags = rateFlags;
  // The first pass of outputs is there before anything plays.
  if (client) client->OnBuffer(fresh->outputs.data(), nullptr, bufferSize_);
  // A refused open may leave the driver on the old buffers: they stay.
  ULONG answer = interface_->Command(gsif::kOpenAudio, 0, &record);
  if (answer != gsif::kResultOk) return answer;
  // The driver gets the new context before the assignment below frees the old Buffers; the other
  // way round, a wrap could reach freed memory.
  interface_->SetCallbacks(0, reinterpret_cast<uintptr_t>(&Wrapped), reinterpret_cast<uintptr_t>(fresh.get()));
  buffers_ = std::move(fresh);
  return answer;
}

ULONG Host::Start() {
  ULONG answer = interface_->Command(gsif::kStartAudio, 0, nullptr);
  // A refused start leaves this false, so the destructor closes without a stop.
  running_ = answer == gsif::kResultOk;
  return answer;
}

ULONG Host::Stop() {
  running_ = false;
  return interface_->Command(gsif::kStopAudio, 0, nullptr);
}

ULONG Host::Close() {
  running_ = false;
  return interface_->Command(gsif::kCloseAudio, 0, nullptr);
}

// The count lives in Buffers, so each successful open starts it again from 0.
uint64_t Host::Wraps() const { return buffers_->wraps; }

}  // namespace gsifhost
