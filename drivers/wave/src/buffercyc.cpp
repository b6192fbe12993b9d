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
  buffer_ = ExAllocatePool(NonPagedPool, bufferSize);
  if (!buffer_) return STATUS_INSUFFICIENT_RESOURCES;
  size_ = bufferSize;
  return STATUS_SUCCESS;
}

void SoftDmaChannel::FreeBuffer() {
  DbgPrint("FreeBuffer\n");
  if (buffer_) ExFreePool(buffer_);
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
