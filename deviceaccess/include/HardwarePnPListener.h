// The client sign-in of a skinned program: the base of its device window
// registers the program as a driver client when constructed and signs it out
// when destroyed. The driver session itself is ended by the application
// after the window is gone.
#pragma once
#include <cstdint>
#include <optional>

#include "CnslError.h"

// Sign-in flags.
enum SignInFlags : int32_t {
  kSignInMixer = 0x1,     // the mixer console: SetMixerClient after registering
  kSignInPosition = 0x2,  // position notifications: SetPositionCallback
};

class HardwarePnPListener {
 public:
  // Signs in (OpenCoreClient); throws CnslException when the driver cannot
  // be reached or refuses a command.
  explicit HardwarePnPListener(int32_t signInFlags);
  // Signs out when still signed in. A failure cannot leave a destructor; it
  // is kept for TakeSignOutFailure.
  ~HardwarePnPListener();
  HardwarePnPListener(const HardwarePnPListener&) = delete;
  HardwarePnPListener& operator=(const HardwarePnPListener&) = delete;

  // Signs out now, so that a failure reaches the caller as CnslException.
  // Does nothing when already signed out; after a failure the program counts
  // as signed out.
  void CloseCoreClient();

  int32_t SignInFlags() const { return signInFlags_; }
  bool SignedIn() const { return signedIn_; }

 private:
  void OpenCoreClient(int32_t signInFlags);

  int32_t signInFlags_ = 0;
  bool signedIn_ = false;
};

// The client id the driver answered at sign-in; 0 when not signed in.
uint32_t CoreClientId();

// The failure of the last sign-out run by a destructor, once; none when
// there was none since the last call.
std::optional<CnslException> TakeSignOutFailure();
