// A control-surface plug-in with several classes, each with one behaviour a
// host must cope with.
#include "TestPlugIn.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace DorvelPlugInApi;

namespace {

// Goes up and down with the Surface constructor and destructor; DllCanUnloadNow refuses while it
// is above zero.
std::atomic<int> liveObjects{0};

struct Behaviour {
  CLSID clsid;
  const char* tag;
  const char* name;
  int32_t version;
  bool classQI;
  bool throwsInIdle;
};

// Surfaces and factories keep references to these rows, so the table has to outlive them all; as a
// constant at namespace scope it does.
constexpr Behaviour kBehaviours[] = {
    {CLSID_SurfaceA, "A", "Surface A", 1, true, false},
    {CLSID_SurfaceB, "B", "Surface B", 1, true, false},
    {CLSID_SurfaceVersion2, "V2", "Version 2", 2, true, false},
    {CLSID_SurfaceNoClassQI, "NoQI", "No QI", 1, false, false},
    {CLSID_SurfaceThrower, "Thrower", "Thrower", 1, true, true},
};

const Behaviour* BehaviourOf(REFCLSID clsid) {
  for (const Behaviour& b : kBehaviours)
    if (b.clsid == clsid) return &b;
  return nullptr;
}

// Writes a log line for nearly every call and then acts as its row says. Tests compare these lines
// exactly, so a changed text or order changes what they expect.
class Surface final : public DorvelPlugIn {
 public:
  explicit Surface(const Behaviour& behaviour) : b_(behaviour) { ++liveObjects; }
  ~Surface() { --liveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    const char* what = iid == IID_IUnknown       ? "IUnknown"
                       : iid == IID_DorvelPlugIn ? "IID"
                       : iid == b_.clsid         ? "CLSID"
                                                 : "other";
    // Logged before the decision, so a refused request shows up in the log as well.
    Log(std::string("QI ") + what);
    const bool ok = iid == IID_IUnknown || iid == IID_DorvelPlugIn || (iid == b_.clsid && b_.classQI);
    *object = ok ? static_cast<DorvelPlugIn*>(this) : nullptr;
    // The output pointer is already null here, and a refusal adds no reference.
    if (!ok) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Not logged, so the counts in the "Release" lines can imply an AddRef that has no line.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    // The line has to be written before the delete, because Log reads the tag through this object.
    // The count is returned from the local copy for the same reason.
    Log("Release " + std::to_string(left));
    if (left == 0) delete this;
    return left;
  }
  int32_t GetApiVersion() override {
    Log("GetApiVersion");
    return b_.version;
  }
  HRESULT Start(DorvelPlugInHost* host) override { return Call("Start", host); }
  HRESULT Stop(DorvelPlugInHost* host) override { return Call("Stop", host); }
  HRESULT Idle(DorvelPlugInHost* host) override {
    // The call is logged and the script run before the throw, so a test sees "Thrower Idle" even
    // though the call never returns normally.
    Call("Idle", host);
    if (b_.throwsInIdle) throw std::runtime_error("surface lost");
    return S_OK;
  }
  HRESULT Notify(SurfaceNotification* n) override {
    char line[96];
    std::snprintf(line, sizeof line, "Notify %u %u %d %d %d", n->p.scope, n->p.kind, n->p.bus, n->p.channel,
                  n->p.value);
    Log(line);
    TestPlugIn_Script(b_.tag, "Notify", n->host);
    return S_OK;
  }
  HRESULT Query(SurfaceNotification* n) override {
    char line[64];
    std::snprintf(line, sizeof line, "Query %u %u", n->p.scope, n->p.kind);
    Log(line);
    const char* name = TestPlugIn_Name(b_.tag);
    // Exactly the 64 bytes: a name of 64 characters arrives unterminated.
    const char* text = name ? name : b_.name;
    // Clearing first fills the rest of the field after a short name with zeros; strnlen then keeps
    // both the read and the copy within the field.
    std::memset(n->p.text, 0, sizeof n->p.text);
    std::memcpy(n->p.text, text, strnlen(text, sizeof n->p.text));
    return S_OK;
  }

 private:
  HRESULT Call(const char* call, DorvelPlugInHost* host) {
    // Log first, then the script: whatever the script causes appears after the call that started
    // it.
    Log(call);
    TestPlugIn_Script(b_.tag, call, host);
    return S_OK;
  }
  void Log(const std::string& what) { TestPlugIn_Log((std::string(b_.tag) + " " + what).c_str()); }

  const Behaviour& b_;
  // Starts at one, the reference of whoever made the object, to be given back with Release.
  std::atomic<ULONG> refs_{1};
};

class Factory final : public IClassFactory {
 public:
  explicit Factory(const Behaviour& behaviour) : b_(behaviour) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    const bool ok = iid == IID_IUnknown || iid == IID_IClassFactory;
    *object = ok ? static_cast<IClassFactory*>(this) : nullptr;
    if (ok) AddRef();
    return ok ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new surface holds one reference, a successful QueryInterface makes it two, and Release
    // leaves one for the caller ("A Release 1"). When the interface is refused, Release reaches
    // zero and deletes the surface ("NoQI Release 0"), so both outcomes share this path.
    auto* surface = new Surface(b_);
    const HRESULT hr = surface->QueryInterface(iid, object);
    surface->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  const Behaviour& b_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  const Behaviour* behaviour = BehaviourOf(clsid);
  if (!behaviour) return CLASS_E_CLASSNOTAVAILABLE;
  // The factory is handed over in the same way: Release drops the creator's reference and deletes
  // the factory if the requested interface was refused.
  auto* factory = new Factory(*behaviour);
  const HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }
