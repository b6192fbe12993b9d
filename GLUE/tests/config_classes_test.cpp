// The setup program's registration, its configuration token, and the boxes
// of its two failures.
#include <cstring>
#include <optional>

#include "DriverText.h"
#include "NotifySink.h"
#include "RecordDispatch.h"
#include "glue_fixture.h"
#include "zelq/resources.h"

namespace {

constexpr uint32_t kRegister = Op(ApiOpcode::RegisterClient);
constexpr uint32_t kUnregister = Op(ApiOpcode::UnregisterClient);
constexpr uint32_t kAcquire = Op(ApiOpcode::AcquireConfigToken);
constexpr uint32_t kRelease = Op(ApiOpcode::ReleaseConfigToken);
constexpr uint64_t kCookie = 0x5E551011C00C1Eull;  // the fake driver's

// The main dialog's members in their order.
struct Dialog {
  // The order matters: the registration is built first and destroyed last, so the token is
  // acquired and released while the client is registered and the session is open.
  ClientRegistration registration{3};
  ConfigToken token;
};

TEST_F(GlueTest, TheDialogsMembersReleaseTheTokenThenUnregisterThenEndTheSession) {
  struct Case {
    uint32_t client;
    uint32_t token;
    // What the destructors alone send: the log is emptied once the construction has been checked.
    std::vector<Sent> atEnd;
  };
  const Case cases[] = {
      {7, 9, {{kRelease, {9}}, {kUnregister, {7}}}},
      {0, 9, {{kRelease, {9}}}},     // never registered: nothing to unregister
      {7, 0, {{kUnregister, {7}}}},  // a token of 0 is never released
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "client " << c.client << " token " << c.token);
    interfaces_->SetClientId(c.client);
    interfaces_->SetAnswer(kAcquire, c.token);
    interfaces_->Forget();
    {
      Dialog dialog;
      EXPECT_EQ(dialog.registration.ClientId(), c.client);
      EXPECT_EQ(dialog.token.Value(), c.token);
      // Holds for a token of 0 too: the flag records that the command succeeded, whatever it
      // answered, and the destructor tests the value separately.
      EXPECT_TRUE(dialog.token.IsAcquired());
      std::vector<Sent> start = interfaces_->Commands();
      ASSERT_EQ(start.size(), 2u);
      EXPECT_EQ(start[0].opcode, kRegister);
      // The fields are the mode, the descriptor's function and the cookie, in that order.
      EXPECT_EQ(start[0].fields[0], 3u) << "mode";
      EXPECT_EQ(start[0].fields[2], kCookie) << "the session's cookie";
      EXPECT_EQ(start[1], (Sent{kAcquire, {}}));
      ASSERT_NE(CurrentApiSession(), nullptr);
      interfaces_->Forget();
    }
    EXPECT_EQ(interfaces_->Commands(), c.atEnd);
    // With client 0 the destructor skips the unregistration but still ends the session.
    EXPECT_EQ(CurrentApiSession(), nullptr) << "the registration ends the session";
    EXPECT_FALSE(fake_->SessionOpen());
    EXPECT_FALSE(ConfigToken::TakeReleaseFailure().has_value());
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(GlueTest, TheCallersDescriptorIsRegisteredInMode2Or1) {
  NotifySink sink;
  for (bool mode2 : {true, false}) {
    interfaces_->Forget();
    {
      ClientRegistration registration(sink.Descriptor(), mode2, FailureBoxes::Silent);
      // The flag picks the mode, 2 for true and 1 for false, while the caller's function must
      // arrive unchanged instead of the registration's own Notify.
      EXPECT_EQ(interfaces_->Commands(),
                (std::vector<Sent>{{kRegister, {mode2 ? 2u : 1u, sink.Descriptor().function, kCookie}}}));
      interfaces_->Forget();
    }
    // No client id is set in this test, so 7 is the one the fake answers by itself.
    EXPECT_EQ(interfaces_->Commands(), (std::vector<Sent>{{kUnregister, {7}}}));
    EXPECT_EQ(CurrentApiSession(), nullptr);
  }
}

// Posts records into the fake's ring so that they reach OnNotification through the session's
// worker and the registered descriptor, not by a direct call.
TEST_F(GlueTest, NotificationsFromTheDriverMergeUntilTheTimerTakesThem) {
  ClientRegistration registration(3);
  // The descriptor as the driver holds it names this registration.
  std::vector<uint8_t> registered;
  for (const auto& r : fake_->Requests())
    if (r.number == CtlCallApi && r.value == kRegister) registered = r.args;
  ASSERT_EQ(registered.size(), 44u);
  // A second receiver whose count tells when the worker has passed the record under test, so the
  // flags can be checked without sleeping.
  NotifySink marker;
  size_t delivered = 0;
  auto deliver = [&](uint32_t flags) {
    std::vector<uint8_t> payload(sizeof(DriverRecord::payload), 0);
    // A notification's payload begins with the descriptor it is meant for. The descriptor is taken
    // from offset 12 of the registration block, after the 8-byte status address and the 4-byte
    // mode.
    std::memcpy(payload.data(), registered.data() + 12, sizeof(CallbackDescriptor));
    std::memcpy(payload.data() + kPayloadDataOffset, &flags, sizeof flags);
    ASSERT_TRUE(fake_->PostRingRecord(RecordNotify, payload.data(), payload.size()));
    // The ring is read in order: the marker's record comes after it.
    std::vector<uint8_t> mark = marker.Payload(0);
    ASSERT_TRUE(fake_->PostRingRecord(RecordNotify, mark.data(), mark.size()));
    // The count is cumulative over all deliveries, hence the increment on each call.
    ASSERT_TRUE(marker.AwaitCount(++delivered));
  };

  EXPECT_FALSE(registration.TakePending());
  deliver(NotifyDevicesChanged);
  deliver(NotifyChanged20);
  deliver(NotifyDevicesChanged | NotifyChanged100);
  // Three deliveries leave a single pending mark, and the flags are their OR: NotifyDevicesChanged
  // came twice but shows up once.
  EXPECT_TRUE(registration.TakePending());
  EXPECT_EQ(registration.TakeFlags(), NotifyDevicesChanged | NotifyChanged20 | NotifyChanged100);
  EXPECT_FALSE(registration.TakePending());
  EXPECT_EQ(registration.TakeFlags(), 0u);

  deliver(0);
  EXPECT_TRUE(registration.TakePending()) << "an empty flags word still sets pending";
  EXPECT_EQ(registration.TakeFlags(), 0u);
}

TEST_F(GlueTest, AFailedRegistrationOrTokenIsShownRethrownAndEndsNothingTwice) {
  struct Case {
    uint32_t failing;
    FailureBoxes boxes;
  };
  for (Case c : {Case{kRegister, FailureBoxes::Show}, Case{kRegister, FailureBoxes::Silent},
                 Case{kAcquire, FailureBoxes::Show}, Case{kAcquire, FailureBoxes::Silent}}) {
    SCOPED_TRACE(testing::Message() << "opcode " << c.failing << " silent " << (c.boxes == FailureBoxes::Silent));
    // The recorded boxes outlive a round, so they are cleared for the count of one below to hold.
    shown_.clear();
    interfaces_->Fail(c.failing, 6, "zqclient.c");
    std::optional<FWCnslException> caught;
    try {
      // If registering fails, no destructor runs and Register itself ends the session. If
      // acquiring the token fails, the registration is already built, and unwinding destroys it,
      // which ends the session.
      ClientRegistration registration(3, c.boxes);
      ConfigToken token(c.boxes);
    } catch (const FWCnslException& e) {
      // Copied, because the thrown record is gone once the handler ends.
      caught = e;
    }
    // Code 0 makes the command succeed again, so that this failure does not carry over into the
    // next round.
    interfaces_->Fail(c.failing, 0);
    ASSERT_TRUE(caught.has_value());
    EXPECT_EQ(caught->Code(), 6);
    EXPECT_EQ(caught->DriverFile(), "zqclient.c");
    EXPECT_EQ(CurrentApiSession(), nullptr) << "no session outlives the registration";
    if (c.boxes == FailureBoxes::Show) {
      // Exactly one box: the failure is shown where it is caught first, and the outer handler in
      // Register only ends the session and rethrows.
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_EQ(shown_[0].text, caught->Text());
      EXPECT_EQ(shown_[0].caption, "ZELQ Audio");
      EXPECT_EQ(shown_[0].owner, nullptr);
      EXPECT_EQ(static_cast<UINT>(shown_[0].style & MB_ICONMASK), static_cast<UINT>(MB_ICONWARNING));
    } else {
      EXPECT_TRUE(shown_.empty());
    }
  }
}

TEST_F(GlueTest, WithoutTheDriverTheRegistrationFailsWith15) {
  fake_->Uninstall();
  try {
    ClientRegistration registration(3, FailureBoxes::Silent);
    FAIL() << "registered without a driver";
  } catch (const FWCnslException& e) {
    EXPECT_EQ(e.Code(), kStatusNoDevice);
  }
  // Register ends the session on every failure, including one on the process's first command.
  EXPECT_EQ(CurrentApiSession(), nullptr);
}

TEST_F(GlueTest, AFailedTokenReleaseNeverLeavesTheDestructorAndIsKept) {
  interfaces_->SetAnswer(kAcquire, 9);
  {
    Dialog dialog;
    // Set after the dialog is built, so only the destructors meet the failures. The codes differ,
    // 12 and 3, to tell which of the two is kept.
    interfaces_->Fail(kRelease, 12, "zqtoken.c");
    interfaces_->Fail(kUnregister, 3, "zqclient.c");
  }
  std::optional<FWCnslException> failure = ConfigToken::TakeReleaseFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Code(), 12);
  EXPECT_EQ(failure->DriverFile(), "zqtoken.c");
  // Taking swaps the stored failure with an empty optional, so a second take finds nothing.
  EXPECT_FALSE(ConfigToken::TakeReleaseFailure().has_value()) << "taken once";
  // The refused release does not stop the teardown: the unregistration is still sent after it.
  EXPECT_EQ(interfaces_->Opcodes(), (std::vector<uint32_t>{kRegister, kAcquire, kRelease, kUnregister}))
      << "the failed unregistration is ignored";
  EXPECT_EQ(CurrentApiSession(), nullptr);
  // Neither destructor shows a box; a failed release waits for the owner to take it.
  EXPECT_TRUE(shown_.empty());
}

TEST_F(GlueTest, FW_CALLThrowsTheCallSiteWithTheDriversStatus) {
  interfaces_->SetAnswer(Op(ApiOpcode::GetSampleRate), 44100);
  EXPECT_EQ(FW_CALL(GetSampleRate), 44100u);
  interfaces_->Fail(Op(ApiOpcode::GetSampleRate), 21, "zqrate.c");
  // FW_CALL records the line it is expanded on, so the call must stay exactly two lines below this
  // one.
  const int line = __LINE__ + 2;
  try {
    FW_CALL(GetSampleRate);
    FAIL() << "no throw";
  } catch (const FWCnslException& e) {
    EXPECT_EQ(e.Code(), 21);
    EXPECT_STREQ(e.file, "config_classes_test.cpp");
    EXPECT_EQ(e.line, line);
  }
}

// ---------------------------------------------------------------- box texts

TEST(FWCnslErrorText, ByCode) {
  // Only codes that reach the formatting carry the call site. Codes 1, 4 and 5 return their text
  // alone, while 0 and 3 fall to the default text.
  const std::string suffix = "\n\nFile setup.cpp, Line 12 \nError Code ";
  const struct {
    int32_t code;
    std::string text;
  } cases[] = {
      {0, "An undefined error has occurred." + suffix + "0"},
      {1, "No ZELQ Audio devices detected."},
      {2, "An error occoured during file operation." + suffix + "2"},
      {3, "An undefined error has occurred." + suffix + "3"},
      {4, "Version mismatch.  The application can't communicate with the driver."},
      {5, "This application is not compatible with the ZELQ Q60 or ZELQ Q70."},
  };
  for (const auto& c : cases) EXPECT_EQ(FWCnslError("setup.cpp", 12, c.code).Text(), c.text) << c.code;
}

class FWCnslExceptionText : public ::testing::Test {
 protected:
  // Text() looks its code up through LoadStringA, so the strings are registered as the program's
  // resources before each test and cleared after it.
  void SetUp() override {
    zelq::ResourceTables tables;
    for (const auto& [id, text] : ConfigErrorStrings()) tables.strings[id] = text;
    zelq::RegisterResources(tables);
  }
  void TearDown() override { zelq::ClearResources(); }

  // Builds a record as if the driver had filled in its status. snprintf cuts a long name to fit
  // the field and terminates it.
  static FWCnslException Status(int32_t code, const char* driverFile) {
    FWCnslException e("page.cpp", 88);
    e.status.code = code;
    std::snprintf(e.status.driverFile, sizeof e.status.driverFile, "%s", driverFile);
    return e;
  }
};

TEST_F(FWCnslExceptionText, TheStringTableFirstThenByCode) {
  // Any positive code is looked up, so 50 and 54 yield words that are not error texts, and 15 gets
  // the table's text before its own case is reached. 27 lies between the ids 1-26 and 50-54 and is
  // not found; -3 is never looked up. Both end in the general text.
  const struct {
    int32_t code;
    std::string text;
  } cases[] = {
      {1, DriverErrorText(1)},  // only the table's text: no file, no line
      {26, DriverErrorText(26)},
      {15, DriverErrorText(15)},
      {50, "driver"},
      {54, "Unknown Error"},
      {27, "The driver has reported a ZELQ error 27.\n\nCalled from file page.cpp line 88.\n\nDriver file zq.c."},
      {-3, "The driver has reported a ZELQ error -3.\n\nCalled from file page.cpp line 88.\n\nDriver file zq.c."},
  };
  for (const auto& c : cases) EXPECT_EQ(Status(c.code, "zq.c").Text(), c.text) << c.code;
}

TEST_F(FWCnslExceptionText, WithoutTheStringTableTheCodesOwnTexts) {
  // With no strings the lookup finds nothing, and even codes 1-26 reach the switch.
  zelq::ClearResources();
  const struct {
    int32_t code;
    std::string text;
  } cases[] = {
      {4, "No ZELQ Audio devices detected. \n\n"},
      {15, "No ZELQ Audio devices detected. \n\n"},
      {13, "The ZELQ driver requires more memory \n\nDriver file zq.c"},
      {19, "Version mismatch.  The application can't communicate with the driver. \n\nDriver file zq.c"},
      {20, "Version mismatch.  The application can't communicate with the driver. \n\nDriver file zq.c"},
      {7, "The driver has reported a ZELQ error 7.\n\nCalled from file page.cpp line 88.\n\nDriver file zq.c."},
  };
  for (const auto& c : cases) EXPECT_EQ(Status(c.code, "zq.c").Text(), c.text) << c.code;
}

TEST_F(FWCnslExceptionText, AnUnterminatedDriverFileIsReadWithinItsEightyBytes) {
  FWCnslException e = Status(27, "");
  // Fills all 80 bytes and leaves no terminator. The code follows directly, so reading on would
  // add its first byte, 27, to the text.
  std::memset(e.status.driverFile, 'x', sizeof e.status.driverFile);
  // What follows the field must not reach the text.
  static_assert(offsetof(ApiStatus, code) == sizeof e.status.driverFile);
  std::string text = e.Text();
  const std::string expected = "Driver file " + std::string(80, 'x') + ".";
  ASSERT_GE(text.size(), expected.size());
  // Only the end is compared, since the driver file comes last in the general text.
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
  // Code 13 has an entry in the string table, so the table must go before its own format, the
  // other kind that prints the driver file, is used.
  zelq::ClearResources();
  e.status.code = 13;
  EXPECT_EQ(e.Text(), "The ZELQ driver requires more memory \n\nDriver file " + std::string(80, 'x'));
}

}  // namespace
