// Kernel handles: keys and thread objects, closed by ZwClose.
#pragma once
#include <string>

#include "nt/object.h"

namespace zelq::nt {

enum class HandleKind { Key, Thread };

struct KernelHandle {
  HandleKind kind;
  void* object;         // HKEY or thread object
  std::u16string path;  // keys: the full kernel path
};

HANDLE AddHandle(KernelHandle entry);
// False when the handle is not open (or of another kind).
bool FindHandle(HANDLE handle, HandleKind kind, KernelHandle* entry);
bool RemoveHandle(HANDLE handle, KernelHandle* entry);

// Registers an object of the stand-in for Ob(De)ReferenceObject with one
// reference; destroy runs after the last is dropped.
void TrackObject(void* object, void (*destroy)(void*));

}  // namespace zelq::nt
