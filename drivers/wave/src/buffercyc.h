// The stream's software DMA channel: a plain non-paged buffer.
#pragma once
#include "kcommon.h"

namespace ostrelin {

// Holds the pool block and the aligned address inside it; callers see just the aligned one, which
// is null while nothing is allocated.
class SoftDmaChannel final : public IDmaChannel, public UnknownBase {
 public:
  static NTSTATUS Create(SoftDmaChannel** channel);
  OSTRELIN_FORWARD_UNKNOWN
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The address constraint is ignored, as no hardware transfers use this buffer.
  NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* constraint) override;
  void FreeBuffer() override;
  ULONG TransferCount() override;
  ULONG MaximumBufferSize() override { return size_; }
  ULONG AllocatedBufferSize() override;
  ULONG BufferSize() override { return size_; }
  // Has no effect: the size stays what AllocateBuffer was given.
  void SetBufferSize(ULONG bufferSize) override;
  PVOID SystemAddress() override { return buffer_; }
  // Holds for the start of the buffer; pool memory may not be physically contiguous across pages.
  PHYSICAL_ADDRESS PhysicalAddress() override;
  PADAPTER_OBJECT GetAdapterObject() override;
  // Both copies are memcpy, so source and destination must not overlap.
  void CopyTo(PVOID destination, PVOID source, ULONG count) override { std::memcpy(destination, source, count); }
  void CopyFrom(PVOID destination, PVOID source, ULONG count) override { std::memcpy(destination, source, count); }

 private:
  SoftDmaChannel() : UnknownBase(nullptr) {}
  ~SoftDmaChannel() override { FreeBuffer(); }
  PVOID block_ = nullptr;   // from the pool
  PVOID buffer_ = nullptr;  // its first cache line
  ULONG size_ = 0;
};

}  // namespace ostrelin
