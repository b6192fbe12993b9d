#include "apartment.h"

#include <dlfcn.h>

namespace zelq::com {

Apartment& ThisApartment() {
  // Servers an apartment could not unload stay loaded when its thread ends:
  // objects of theirs may still be alive elsewhere.
  thread_local Apartment apartment;
  return apartment;
}

const Server* LoadServer(Apartment& apartment, const std::string& hostPath) {
  if (auto it = apartment.servers.find(hostPath); it != apartment.servers.end()) return &it->second;
  void* library = dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  Server server;
  server.library = library;
  server.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
  server.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(library, "DllCanUnloadNow"));
  if (!server.getClassObject) {
    dlclose(library);
    return nullptr;
  }
  return &apartment.servers.emplace(hostPath, server).first->second;
}

// A server that cannot say whether it is in use is never unloaded.
static bool MayUnload(const Server& server) {
  try {
    return server.canUnloadNow && server.canUnloadNow() == S_OK;
  } catch (...) {
    return false;
  }
}

}  // namespace zelq::com

using namespace zelq::com;

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  if (reserved) return E_INVALIDARG;
  const DWORD kind = coInit & COINIT_APARTMENTTHREADED;
  Apartment& apartment = ThisApartment();
  // A thread's apartment kind is fixed by its first call. Asking again for
  // the same kind succeeds with S_FALSE and still counts: every success,
  // S_FALSE included, needs its own CoUninitialize. Asking for the other kind
  // fails and counts nothing, so that call must not be paired.
  if (apartment.openings > 0) {
    if (apartment.kind != kind) return RPC_E_CHANGED_MODE;
    ++apartment.openings;
    return S_FALSE;
  }
  apartment.kind = kind;
  apartment.openings = 1;
  return S_OK;
}

void CoUninitialize() {
  Apartment& apartment = ThisApartment();
  // An unpaired call is ignored rather than fatal, as programs that uninit
  // in a destructor after a failed init rely on.
  if (apartment.openings == 0) return;
  if (--apartment.openings == 0) CoFreeUnusedLibraries();
}

void CoFreeUnusedLibraries() {
  auto& servers = ThisApartment().servers;
  for (auto it = servers.begin(); it != servers.end();) {
    if (MayUnload(it->second)) {
      dlclose(it->second.library);
      it = servers.erase(it);
    } else {
      ++it;
    }
  }
}
