#include "HardwarePnPListener.h"

#include "ApiRequests.h"
#include "DriverFlags.h"
#include "RecordDispatch.h"

namespace {

// UI thread only.
uint32_t g_clientId = 0;
std::optional<CnslException> g_signOutFailure;

}  // namespace

uint32_t CoreClientId() { return g_clientId; }

std::optional<CnslException> TakeSignOutFailure() {
  std::optional<CnslException> failure;
  failure.swap(g_signOutFailure);
  return failure;
}

HardwarePnPListener::HardwarePnPListener(int32_t signInFlags) { OpenCoreClient(signInFlags); }

HardwarePnPListener::~HardwarePnPListener() {
  try {
    CloseCoreClient();
  } catch (const CnslException& e) {
    g_signOutFailure = e;
  }
}

void HardwarePnPListener::OpenCoreClient(int32_t signInFlags) {
  signInFlags_ = signInFlags;
  CallbackDescriptor notify{CallbackAddress(&OnDriverNotification), ApiAddress(this), 0};
  CnslException site(ZELQ_SOURCE_FILE, __LINE__);
  // The program's first command: it starts the session and the handshake.
  uint32_t client = OpenApiClient(site.Status(), 1, notify);
  ThrowIfDriverError(site);
  g_clientId = client;
  signedIn_ = true;
  try {
    if (client != 0) CNSL_CALL(PrimeClient, client);
    if (signInFlags & kSignInMixer) CNSL_CALL(SetMixerClient, client, 1);
    if (signInFlags & kSignInPosition) {
      CallbackDescriptor position{CallbackAddress(&OnPositionNotification), ApiAddress(this), 0};
      CNSL_CALL(SetPositionCallback, client, &position);
    }
  } catch (const CnslException&) {
    // No destructor runs for a listener that was not built: sign out here,
    // and report the failure of the sign-in rather than of the sign-out.
    try {
      CloseCoreClient();
    } catch (const CnslException&) {
    }
    throw;
  }
}

void HardwarePnPListener::CloseCoreClient() {
  if (!signedIn_) return;
  // Whatever happens below, there is nothing left to sign out.
  signedIn_ = false;
  uint32_t client = g_clientId;
  g_clientId = 0;
  if (signInFlags_ & kSignInMixer) CNSL_CALL(SetMixerClient, client, 0);
  if (client != 0) CNSL_CALL(UnregisterClient, client);
}
