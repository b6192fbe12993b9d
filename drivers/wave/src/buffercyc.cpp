/*
 * Stands in for a DMA channel with ordinary non-paged memory, which the processor reads and writes
 * directly. One buffer exists at a time: AllocateBuffer refuses a second until FreeBuffer has run,
 * and the size queries answer 0 in between.
 */
#include "buffercyc.h"

namespace ostrelin {

NTSTATUS SoftDmaChannel::Create(SoftDmaChannel** channel) {
  *channel = new SoftDmaChannel;
  if (!*channel) return STATUS_INSUFFICIENT_RESOURCES;
  (*channel)->NonDelegatingAddRef();
  return STATUS_SUCCESS;
}

NTSTATUS SoftDmaChannel::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (iid == IID_IUnknown || iid == IID_IDmaChannel) {
    *object = static_cast<IDmaChannel*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS SoftDmaChannel::AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS*) {
  DbgPrint("AllocateBuffer\n");
  if (buffer_) return STATUS_UNSUCCESSFUL;
  // The engines move whole cache lines: the buffer starts on one, as a
  // block of a page or more would anyway.
  constexpr uintptr_t kLine = 64;
  // The 63 extra bytes leave room to round up: a block at 0x1008 gives a buffer at 0x1040, still
  // with bufferSize bytes behind it.
  block_ = ExAllocatePool(NonPagedPool, size_t{bufferSize} + kLine - 1);
  if (!block_) return STATUS_INSUFFICIENT_RESOURCES;
  buffer_ = reinterpret_cast<PVOID>((reinterpret_cast<uintptr_t>(block_) + kLine - 1) & ~(kLine - 1));
  size_ = bufferSize;
  return STATUS_SUCCESS;
}

void SoftDmaChannel::FreeBuffer() {
  DbgPrint("FreeBuffer\n");
  // The pool wants back the address it gave, not the aligned one. Clearing the fields makes a
  // repeated call, such as the destructor's, harmless.
  if (block_) ExFreePool(block_);
  block_ = nullptr;
  buffer_ = nullptr;
  size_ = 0;
}

ULONG SoftDmaChannel::TransferCount() {
  DbgPrint("TransferCount\n");
  return size_;
}

ULONG SoftDmaChannel::AllocatedBufferSize() {
  DbgPrint("AllocatedBufferSize\n");
  return size_;
}

void SoftDmaChannel::SetBufferSize(ULONG) { DbgPrint("SetBufferSize\n"); }

PHYSICAL_ADDRESS SoftDmaChannel::PhysicalAddress() {
  DbgPrint("PhysicalAddress\n");
  return MmGetPhysicalAddress(buffer_);
}

PADAPTER_OBJECT SoftDmaChannel::GetAdapterObject() {
  DbgPrint("GetAdapterObject\n");
  return nullptr;
}

}  // namespace ostrelin
