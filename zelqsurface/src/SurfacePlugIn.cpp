// The plug-in object and its class factory, the server's two entries.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ControlChannel.h"
#include "DorvelPlugInApi.h"
#include "SurfaceRequests.h"
#include "zelqsurface/zelqsurface.h"

using namespace DorvelPlugInApi;

namespace zelqsurface {
namespace {

// Surfaces alive plus the locks held through LockServer; DllCanUnloadNow agrees to unloading only
// at zero.
std::atomic<int> liveObjects{0};

// The machine's run folder, found as the machine's own programs find it:
// the server is loaded into a program and links nothing of the machine.
std::filesystem::path RunFolder() {
  std::filesystem::path root;
  // A variable set to an empty string counts as unset. With ZELQ_ROOT empty and XDG_STATE_HOME at
  // /s, the folder is /s/zelq/run.
  if (const char* r = std::getenv("ZELQ_ROOT"); r && *r) {
    root = r;
  } else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) {
    root = std::filesystem::path(x) / "zelq";
  } else {
    const char* home = std::getenv("HOME");
    root = std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/zelq";
  }
  return root / "run";
}

// Start opens the channel, Idle serves it on the host's thread and Stop closes it; requests sent
// between two idle passes wait in the socket.
class Surface final : public DorvelPlugIn {
 public:
  Surface() { ++liveObjects; }
  ~Surface() { --liveObjects; }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    // The class's own id is accepted as an interface too, and yields the same pointer as the other
    // two.
    const bool ok = iid == IID_IUnknown || iid == IID_DorvelPlugIn || iid == kClassId;
    *object = ok ? static_cast<DorvelPlugIn*>(this) : nullptr;
    if (!ok) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ is gone once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  int32_t GetApiVersion() override { return kPlugInApiVersion; }

  HRESULT Start(DorvelPlugInHost*) override {
    std::error_code ec;
    std::filesystem::path folder = RunFolder();
    // An error here is not reported on its own: if the folder is still missing, the bind in Open
    // fails and Start returns E_UNEXPECTED.
    std::filesystem::create_directories(folder, ec);
    return channel_.Open((folder / kSocketName).string()) ? S_OK : E_UNEXPECTED;
  }
  HRESULT Stop(DorvelPlugInHost*) override {
    channel_.Close();
    return S_OK;
  }
  HRESULT Idle(DorvelPlugInHost* host) override {
    // The lambda holds the host only for this call. Without a host nothing is read, and the
    // requests stay queued.
    if (host) channel_.Serve([host](const std::string& line) { return CarryOut(*host, line); });
    return S_OK;
  }
  // It shows nothing of its own: what it is asked it reads from the host.
  HRESULT Notify(SurfaceNotification*) override { return S_OK; }
  HRESULT Query(SurfaceNotification* n) override {
    if (n->p.scope == kScopePlugIn && n->p.kind == kPlugInName) {
      // The whole field is cleared first, then the name is copied with its closing zero. Queries
      // for anything else leave the notification as it came and still succeed.
      std::memset(n->p.text, 0, sizeof n->p.text);
      std::memcpy(n->p.text, kName, sizeof kName);
    }
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  ControlChannel channel_;
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    const bool ok = iid == IID_IUnknown || iid == IID_IClassFactory;
    *object = ok ? static_cast<IClassFactory*>(this) : nullptr;
    if (!ok) return E_NOINTERFACE;
    AddRef();
    return S_OK;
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
    auto* surface = new Surface;
    // The new object starts with one reference. A successful query makes it two and the Release
    // below leaves the caller's one; a refused query leaves one, so that Release deletes the
    // object.
    const HRESULT hr = surface->QueryInterface(iid, object);
    surface->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    liveObjects += lock ? 1 : -1;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace zelqsurface

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  *object = nullptr;
  if (!(clsid == zelqsurface::kClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new zelqsurface::Factory;
  const HRESULT hr = factory->QueryInterface(iid, object);
  // Drops the creation reference, as CreateInstance does: the factory lives on only if the query
  // gave the caller a reference.
  factory->Release();
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() { return zelqsurface::liveObjects == 0 ? S_OK : S_FALSE; }
