// A GSIF host: finds an enabled interface of the GSIF class through its
// key, gets the interface object from the driver's entry, asks version and
// capabilities, opens channels with buffers it can name in 32 bits, and
// hands each buffer to its client when the driver says it wrapped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brolvane/gsif.h"

namespace gsifhost {

class BufferClient {
 public:
  // Once before the start (inputs empty) and at each wrap: fill the output
  // buffers for the next pass, take what the inputs hold. Runs in the
  // driver's period context: no waiting, no requests to the interface.
  virtual void OnBuffer(int32_t* const* outputs, const int32_t* const* inputs, uint32_t samples) = 0;

 protected:
  ~BufferClient() = default;
};

class Host {
 public:
  // The index-th enabled interface; null with the reason when none.
  static std::unique_ptr<Host> Find(size_t index, std::string* error);
  // Stops and closes what is open and lets the interface go.
  ~Host();

  ULONG Version(gsif::VersionRecord* record);
  // Also fixes the buffer size an open uses.
  ULONG Capabilities(gsif::HwCapsRecord* record);
  uint32_t BufferSize() const { return bufferSize_; }
  // The driver's answer; channels by index.
  ULONG Open(const std::vector<ULONG>& outputs, const std::vector<ULONG>& inputs, ULONG rateFlags,
             BufferClient* client);
  ULONG Start();
  ULONG Stop();
  ULONG Close();
  // Wraps the driver announced since the open.
  uint64_t Wraps() const;

  struct Buffers;

 private:
  explicit Host(gsif::Interface* interface);
  static void Wrapped(ULONG64 zero, ULONG64 context);

  gsif::Interface* interface_;
  uint32_t bufferSize_ = 0;
  std::unique_ptr<Buffers> buffers_;
  bool running_ = false;
};

}  // namespace gsifhost
