#include "kernel_handles.h"

#include <map>
#include <mutex>

#include "nt/registry.h"
#include "nt/io.h"
#include "nt/thread.h"

namespace zelq::nt {

namespace {

struct HandleTable {
  std::mutex lock;
  std::map<HANDLE, KernelHandle> entries;
  // Kernel handles are multiples of 4 like user ones (the low bits are tag
  // bits drivers may test); starting high keeps them apart from small
  // integers a driver might pass by mistake.
  uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable;
  return *t;
}

}  // namespace

HANDLE AddHandle(KernelHandle entry) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto handle = reinterpret_cast<HANDLE>(t.next);
  t.next += 4;
  t.entries.emplace(handle, std::move(entry));
  return handle;
}

bool FindHandle(HANDLE handle, HandleKind kind, KernelHandle* entry) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end() || it->second.kind != kind) return false;
  *entry = it->second;
  return true;
}

bool RemoveHandle(HANDLE handle, KernelHandle* entry) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.entries.find(handle);
  if (it == t.entries.end()) return false;
  *entry = std::move(it->second);
  t.entries.erase(it);
  return true;
}

}  // namespace zelq::nt

namespace {
struct ObjectTypeTag {};
ObjectTypeTag threadType;
}  // namespace

POBJECT_TYPE PsThreadType = reinterpret_cast<POBJECT_TYPE>(&threadType);

void CloseKeyHandle(void* key);  // registry.cpp

NTSTATUS ZwClose(HANDLE handle) {
  zelq::nt::KernelHandle entry;
  if (!zelq::nt::RemoveHandle(handle, &entry)) return STATUS_INVALID_HANDLE;
  if (entry.kind == zelq::nt::HandleKind::Thread)
    ObDereferenceObject(entry.object);
  else
    CloseKeyHandle(entry.object);
  return STATUS_SUCCESS;
}

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE type, KPROCESSOR_MODE, PVOID* object,
                                   PVOID) {
  *object = nullptr;
  zelq::nt::KernelHandle entry;
  // Only thread handles are ever referenced by object: drivers wait on their
  // system threads through the object, not the handle.
  if (!zelq::nt::FindHandle(handle, zelq::nt::HandleKind::Thread, &entry)) return STATUS_INVALID_HANDLE;
  if (type && type != PsThreadType) return STATUS_OBJECT_TYPE_MISMATCH;
  ObReferenceObject(entry.object);
  *object = entry.object;
  return STATUS_SUCCESS;
}
