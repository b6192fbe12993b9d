// An in-process server with one class, which counts its objects so that
// DllCanUnloadNow tells the truth.
#include <atomic>

#include "test_server.h"

namespace {

// Counts the objects alive: the constructor and destructor of TestValue keep it, whichever call
// drops the last reference.
std::atomic<int> liveObjects{0};
std::atomic<int> locks{0};

class TestValue final : public ITestValue {
 public:
  TestValue() { ++liveObjects; }
  ~TestValue() { --liveObjects; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ITestValue) {
      *object = static_cast<ITestValue*>(this);
      // The pointer handed out carries its own reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // Keep the result of this decrement: once it is done another thread may delete the object, so
    // refs_ must not be read again.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  int32_t Value() override { return 42; }

 private:
  std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The one factory is a static object, so its count is fixed and its QueryInterface needs no
  // AddRef.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* created = new TestValue;
    const HRESULT hr = created->QueryInterface(iid, object);
    // Drops the creation reference. On success the count goes 1, 2, 1 and the caller holds the
    // last one; for an unknown iid it goes 1, 0 and the object is deleted here.
    created->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    locks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory factory;

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  if (!(clsid == CLSID_TestValue)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return liveObjects == 0 && locks == 0 ? S_OK : S_FALSE; }
