// Reference counting for objects handed out through interface pointers, in
// user mode and in the kernel stand-in alike: the last release destroys the
// object. Needs nothing but the standard library, so that any layer can use it.
#pragma once
#include <atomic>
#include <cstdint>

namespace zelq {

// The count alone, for objects whose add-reference and release go by other
// names (a non-delegating unknown) or answer nothing.
class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // The count after the call (for traces only: it may change at once).
  uint32_t Retain() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Destroys the object when this was the last reference; the count after
  // the call. The object may be gone when it returns.
  uint32_t Drop() {
    uint32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) LastReferenceGone();
    return left;
  }

 protected:
  // Objects in the port-class style start at 0 and are retained by the
  // function that creates them; the others start with their creator's.
  explicit RefCounted(uint32_t initial = 1) : count_(initial) {}
  virtual ~RefCounted() = default;
  // The last reference is gone. Deleting through the virtual destructor
  // uses the object's own operator delete (pool memory in the kernel).
  virtual void LastReferenceGone() { delete this; }

 private:
  std::atomic<uint32_t> count_;
};

// An object with one or more IUnknown-style interfaces whose AddRef and
// Release are the count (the interfaces' own must answer uint32_t, the
// platform's ULONG). One override serves every interface of the list.
template <class... Interfaces>
class Counted : public Interfaces..., public RefCounted {
 public:
  uint32_t AddRef() override { return Retain(); }
  uint32_t Release() override { return Drop(); }

 protected:
  using RefCounted::RefCounted;
};

}  // namespace zelq
