// The client sign-in and sign-out of the skinned programs.
#include <optional>

#include "HardwarePnPListener.h"
#include "RecordDispatch.h"
#include "core_fixture.h"

namespace {

using SignIn = CoreIOTest;

constexpr uint32_t kRegister = Op(ApiOpcode::RegisterClient);
constexpr uint32_t kPrime = Op(ApiOpcode::PrimeClient);
constexpr uint32_t kMixerClient = Op(ApiOpcode::SetMixerClient);
constexpr uint32_t kPosition = Op(ApiOpcode::SetPositionCallback);
constexpr uint32_t kUnregister = Op(ApiOpcode::UnregisterClient);

// Both callbacks are compared as plain addresses, since that is how they travel inside the command
// fields. The notification callback goes out with the registration itself, while the position
// callback has a command of its own.
const uint64_t kNotify = CallbackAddress(&OnDriverNotification);
const uint64_t kPositionFn = CallbackAddress(&OnPositionNotification);

// Registering comes first because it yields the client id that the later commands carry. With id
// 7, the prime, the mixer announcement and the whole sign-out name 7. With id 0, the prime and the
// unregister are left out.
TEST_F(SignIn, SequencesByFlagsAndClientId) {
  struct Case {
    int32_t flags;
    uint32_t client;
    std::vector<Sent> signIn;
    std::vector<Sent> signOut;
  };
  const uint64_t cookie = 0x5E551011C00C1Eull;
  const Case cases[] = {
      {kSignInMixer,
       7,
       {{kRegister, {1, kNotify, cookie}}, {kPrime, {7}}, {kMixerClient, {7, 1}}},
       {{kMixerClient, {7, 0}}, {kUnregister, {7}}}},
      {kSignInPosition,
       9,
       {{kRegister, {1, kNotify, cookie}}, {kPrime, {9}}, {kPosition, {9, kPositionFn}}},
       {{kUnregister, {9}}}},
      // A registration without an id: nothing to prime or unregister, but
      // the mixer client is still announced and withdrawn.
      {kSignInMixer, 0, {{kRegister, {1, kNotify, cookie}}, {kMixerClient, {0, 1}}}, {{kMixerClient, {0, 0}}}},
      {0, 5, {{kRegister, {1, kNotify, cookie}}, {kPrime, {5}}}, {{kUnregister, {5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " client " << c.client);
    // The id has to be in place before the listener is built, because its constructor already
    // signs in.
    interfaces_->SetClientId(c.client);
    interfaces_->Forget();
    {
      HardwarePnPListener listener(c.flags);
      EXPECT_EQ(interfaces_->Commands(), c.signIn);
      EXPECT_EQ(CoreClientId(), c.client);
      EXPECT_TRUE(listener.SignedIn());
      // Dropping the sign-in's commands here leaves only what the destructor sends at the end of
      // this scope for the next comparison.
      interfaces_->Forget();
    }
    EXPECT_EQ(interfaces_->Commands(), c.signOut);
    EXPECT_EQ(CoreClientId(), 0u);
    EXPECT_FALSE(TakeSignOutFailure().has_value());
    EndApiSession();
  }
}

TEST_F(SignIn, TheListenerIsTheContextOfBothCallbacks) {
  HardwarePnPListener listener(kSignInMixer | kSignInPosition);
  int seen = 0;
  // With both flags set, two requests carry a callback descriptor, the registration and the
  // position command. The loop skips everything else, and the final count of 2 keeps the test from
  // passing when neither was found.
  for (const auto& r : fake_->Requests()) {
    if (r.number != CtlCallApi || (r.value != kRegister && r.value != kPosition)) continue;
    FakeBusDriver::Command c;
    c.info = FindApiCommand(r.value);
    c.block = r.args;
    CallbackDescriptor d = c.Callback(1);  // after the mode or the client
    EXPECT_EQ(d.context, ApiAddress(&listener));
    EXPECT_EQ(d.context2, 0u);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(SignIn, WithoutTheDriverTheSignInThrows15) {
  fake_->Uninstall();
  try {
    HardwarePnPListener listener(kSignInMixer);
    FAIL() << "signed in";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), kStatusNoDevice);
    EXPECT_STREQ(e.file, "HardwarePnPListener.cpp");
  }
  EXPECT_EQ(CoreClientId(), 0u);
}

TEST_F(SignIn, AFailureAfterRegisteringSignsOutAgainAndReportsTheSignIn) {
  // The failure stays armed after it has struck once, so it hits the announcement during the
  // sign-in and then the withdrawal during the clean-up.
  interfaces_->Fail(kMixerClient, 3, "client.c");
  try {
    HardwarePnPListener listener(kSignInMixer);
    FAIL() << "signed in";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_EQ(e.DriverFile(), "client.c");
  }
  // The withdrawal of the mixer client fails the same way and ends the sign-out.
  EXPECT_EQ(interfaces_->Opcodes(), (std::vector<uint32_t>{kRegister, kPrime, kMixerClient, kMixerClient}));
  // The client id is reset although no unregister command went out. The caller gets only the
  // sign-in's error, and the clean-up's own failure is not stored for TakeSignOutFailure.
  EXPECT_EQ(CoreClientId(), 0u);
  EXPECT_FALSE(TakeSignOutFailure().has_value());
}

TEST_F(SignIn, ASignOutFailureInTheDestructorIsKeptAndAnExplicitOneIsThrown) {
  {
    HardwarePnPListener listener(kSignInPosition);
    interfaces_->Fail(kUnregister, 6, "client.c");
  }  // must not end the program
  std::optional<CnslException> failure = TakeSignOutFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Code(), 6);
  EXPECT_FALSE(TakeSignOutFailure().has_value()) << "taken once";
  EXPECT_EQ(CoreClientId(), 0u);

  // The unregister failure armed above is still in force, so this listener's explicit sign-out
  // fails too. It throws, yet the listener counts as signed out afterwards, which is why the
  // second close sends nothing.
  HardwarePnPListener listener(kSignInPosition);
  EXPECT_THROW(listener.CloseCoreClient(), CnslException);
  EXPECT_FALSE(listener.SignedIn());
  interfaces_->Forget();
  listener.CloseCoreClient();  // nothing left to sign out
  EXPECT_TRUE(interfaces_->Commands().empty());
}

}  // namespace
