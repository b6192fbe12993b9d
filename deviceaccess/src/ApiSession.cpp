#include <cstring>

#include "ApiRequests.h"
#include "DriverSession.h"

namespace {

// Used from the thread that sends commands only.
ClientModeApiSession* g_session = nullptr;

ApiStatus* StatusOf(const void* block) {
  if (!block) return nullptr;
  uint64_t address = 0;
  std::memcpy(&address, block, sizeof address);
  return reinterpret_cast<ApiStatus*>(static_cast<uintptr_t>(address));
}

// The running, version-checked session; null with the status written when
// it cannot be had, and then no session is kept.
ClientModeApiSession* EnsureSession(ApiStatus* status) {
  if (g_session) return g_session;
  g_session = Audio_ClientModeApiSession::Create().release();
  if (!g_session || g_session->IsNotRunning()) {
    EndApiSession();
    SetClientStatus(status, kStatusNoDevice);
    return nullptr;
  }
  if (uint32_t refused = CheckApiVersion()) {
    EndApiSession();
    SetClientStatus(status, static_cast<int32_t>(refused));
    return nullptr;
  }
  return g_session;
}

}  // namespace

ClientModeApiSession* CurrentApiSession() { return g_session; }

uint32_t CheckApiVersion() {
  uint32_t answer = 0;
  if (!g_session || !g_session->Transact(CtlCallApi, 0, kApiVersion, &answer)) return kStatusNoDevice;
  return answer;
}

uint32_t CallApi(uint32_t opcode, void* block, uint32_t) {
  ApiStatus* status = StatusOf(block);
  ClientModeApiSession* session = EnsureSession(status);
  if (!session) return 0;
  uint32_t answer = 0;
  if (!session->Transact(CtlCallApi, opcode, ApiAddress(block), &answer)) {
    // The driver never saw the command; success would be a lie.
    SetClientStatus(status, kStatusNoDevice);
    return 0;
  }
  return answer;
}

uint32_t OpenApiClient(ApiStatus* status, uint32_t mode, const CallbackDescriptor& callback) {
  ClientModeApiSession* session = EnsureSession(status);
  if (!session) return 0;
  return RegisterClient(status, mode, &callback, session->QuerySession());
}

void EndApiSession() {
  ClientModeApiSession* session = g_session;
  g_session = nullptr;
  delete session;
}
