// The power machine: each system request as the power manager sends it,
// the device request the driver asks for, the answer, what stays offered,
// with the bus completing its requests at once and later.
#include "shell_fixture.h"

namespace brolvane::testing {
namespace {

struct Step {
  UCHAR minor;
  SYSTEM_POWER_STATE state;
};

// Rows are filled by position, so a new field belongs at the end with a default; put in the
// middle, it would shift every value after it. The last three fields describe the surroundings of
// the row.
struct Row {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> deviceRequests;  // what the driver asked for, in order
  NTSTATUS status;                          // of the last system request
  bool registered;
  DEVICE_POWER_STATE deviceState;
  zelq::nt::BusDeviceAnswers answers = {};
  const char* windowsVersion = "10.0.19045";
  size_t failedRequests = 0;
};

// The device states count from PowerDeviceUnspecified at 0, so PowerDeviceD0 is 1 and one is taken
// off: PowerDeviceD3, value 4, gives "set D3". Any minor other than the set request reads as a
// query.
std::string Describe(const zelq::nt::PowerAudit& a) {
  return std::string(a.minor == IRP_MN_SET_POWER ? "set" : "query") + " D" +
         std::to_string(static_cast<int>(a.state.DeviceState) - 1);
}

// Maps S1 to D1 in the bus's capabilities. The row that uses it still expects "set D3", so the
// driver's request does not follow this mapping.
zelq::nt::BusDeviceAnswers Sleepy() {
  zelq::nt::BusDeviceAnswers a;
  a.capabilities.DeviceState[PowerSystemSleeping1] = PowerDeviceD1;
  return a;
}

// The bus fails power requests. The row using it expects that failure as the system request's own
// status, with the device state still moved to D3 and the interface still registered.
zelq::nt::BusDeviceAnswers Refusing() {
  zelq::nt::BusDeviceAnswers a;
  a.power = STATUS_UNSUCCESSFUL;
  return a;
}

constexpr UCHAR kSet = IRP_MN_SET_POWER;
constexpr UCHAR kQuery = IRP_MN_QUERY_POWER;

TEST(Power, SystemRequestTable) {
  // Setting S1 or S5 withdraws the interface, S3 and S4 keep it, and a later S0 brings it back.
  // Queries succeed without touching the registration or the D state. When the device request
  // cannot be made the state stays at D0, and the legacy version asks for nothing when the device
  // is already working.
  const Row rows[] = {
      {"set S0", {{kSet, PowerSystemWorking}}, {"set D0"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"set S1", {{kSet, PowerSystemSleeping1}}, {"set D3"}, STATUS_SUCCESS, false, PowerDeviceD3},
      {"set S1 mapped to D1",
       {{kSet, PowerSystemSleeping1}},
       {"set D3"},
       STATUS_SUCCESS,
       false,
       PowerDeviceD3,
       Sleepy()},
      {"set S3", {{kSet, PowerSystemSleeping3}}, {"set D3"}, STATUS_SUCCESS, true, PowerDeviceD3},
      {"set S4", {{kSet, PowerSystemHibernate}}, {"set D3"}, STATUS_SUCCESS, true, PowerDeviceD3},
      {"set S5", {{kSet, PowerSystemShutdown}}, {"set D3"}, STATUS_SUCCESS, false, PowerDeviceD3},
      {"query S0", {{kQuery, PowerSystemWorking}}, {"query D0"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"query S1", {{kQuery, PowerSystemSleeping1}}, {"query D3"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"query S3", {{kQuery, PowerSystemSleeping3}}, {"query D3"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"query S4", {{kQuery, PowerSystemHibernate}}, {"query D3"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"query S5", {{kQuery, PowerSystemShutdown}}, {"query D3"}, STATUS_SUCCESS, true, PowerDeviceD0},
      {"S3 and back",
       {{kSet, PowerSystemSleeping3}, {kSet, PowerSystemWorking}},
       {"set D3", "set D0"},
       STATUS_SUCCESS,
       true,
       PowerDeviceD0},
      {"S5 and back",
       {{kSet, PowerSystemShutdown}, {kSet, PowerSystemWorking}},
       {"set D3", "set D0"},
       STATUS_SUCCESS,
       true,
       PowerDeviceD0},
      {"S1 and back",
       {{kSet, PowerSystemSleeping1}, {kSet, PowerSystemWorking}},
       {"set D3", "set D0"},
       STATUS_SUCCESS,
       true,
       PowerDeviceD0},
      {"refused below",
       {{kSet, PowerSystemSleeping3}},
       {"set D3"},
       STATUS_UNSUCCESSFUL,
       true,
       PowerDeviceD3,
       Refusing()},
      {"no device request to be had",
       {{kSet, PowerSystemSleeping3}},
       {},
       STATUS_INSUFFICIENT_RESOURCES,
       true,
       PowerDeviceD0,
       {},
       "10.0.19045",
       1},
      {"legacy, working already",
       {{kSet, PowerSystemWorking}},
       {},
       STATUS_SUCCESS,
       true,
       PowerDeviceD0,
       {},
       "4.10.2222"},
      {"legacy S3 and back",
       {{kSet, PowerSystemSleeping3}, {kSet, PowerSystemWorking}},
       {"set D3", "set D0"},
       STATUS_SUCCESS,
       true,
       PowerDeviceD0,
       {},
       "4.10.2222"},
  };
  for (bool later : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (later ? ", completed later" : ", completed at once"));
      // Counted before the Shell exists and again after the inner block has destroyed it, so that
      // a difference is what was left behind and not what a live device holds.
      size_t untagged = zelq::nt::PoolBlocks(kUntaggedPoolTag);
      {
        zelq::nt::BusDeviceAnswers answers = row.answers;
        answers.completePowerLater = later;
        Shell s(answers, row.windowsVersion);
        DEVICE_CAPABILITIES caps;
        ASSERT_EQ(zelq::nt::QueryCapabilities(s.bus->Device(), &caps), STATUS_SUCCESS);
        ASSERT_EQ(zelq::nt::SendPnp(s.bus->Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
        zelq::nt::ClearPowerLog();
        // Armed only after the start, so the failure meets the row's own steps. The setting is not
        // tied to the Shell and is put back to 0 before the destructor sends the removal.
        zelq::nt::FailPowerRequests(row.failedRequests);
        NTSTATUS status = STATUS_PENDING;
        for (const Step& step : row.steps) {
          zelq::nt::PowerRequest r = zelq::nt::SendSystemPower(s.bus->Device(), step.minor, step.state);
          // Overwritten by each step, so a two-step row checks only the status of its second
          // request; the first shows in the device requests.
          status = s.Finish(r);
        }
        zelq::nt::FailPowerRequests(0);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(s.Registered(), row.registered);
        EXPECT_EQ(static_cast<DEVICE_POWER_STATE>(s.Extension()->devicePowerState), row.deviceState);
        EXPECT_EQ(zelq::nt::ReportedPowerState(s.fdo, DevicePowerState).DeviceState, row.deviceState);
        std::vector<std::string> asked;
        for (const zelq::nt::PowerAudit& a : zelq::nt::PowerLog()) {
          EXPECT_TRUE(a.done);
          // The log holds the test's system requests as well as the driver's device requests, and
          // both must be done and have started the next one once. A device missing from the map
          // counts as 0, where at alone would throw.
          EXPECT_EQ(a.startedNext.count(s.fdo) ? a.startedNext.at(s.fdo) : 0, 1) << "one start per request";
          if (a.askedByDriver) asked.push_back(Describe(a));
        }
        EXPECT_EQ(asked, row.deviceRequests);
        EXPECT_EQ(s.bus->HeldPower(), 0u);
      }
      EXPECT_EQ(zelq::nt::PoolBlocks(kUntaggedPoolTag), untagged) << "power contexts left";
      EXPECT_EQ(zelq::nt::PoolLeaks(), std::vector<std::string>{});
    }
  }
}

TEST(Power, DeviceRequestsChangeTheStateTheyReport) {
  for (bool later : {false, true}) {
    zelq::nt::BusDeviceAnswers a;
    a.completePowerLater = later;
    Shell s(a);
    ASSERT_EQ(zelq::nt::SendPnp(s.bus->Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
    // Taken after the start, so earlier reports do not count: the two sets below add one each and
    // the query none.
    size_t reports = zelq::nt::PowerStateReports(s.fdo);
    zelq::nt::PowerRequest down = zelq::nt::SendDevicePower(s.bus->Device(), kSet, PowerDeviceD3);
    EXPECT_EQ(s.Finish(down), STATUS_SUCCESS);
    EXPECT_EQ(zelq::nt::ReportedPowerState(s.fdo, DevicePowerState).DeviceState, PowerDeviceD3);
    zelq::nt::PowerRequest query = zelq::nt::SendDevicePower(s.bus->Device(), kQuery, PowerDeviceD0);
    EXPECT_EQ(s.Finish(query), STATUS_SUCCESS);
    EXPECT_EQ(s.Extension()->devicePowerState, ULONG{PowerDeviceD3}) << "a query changes nothing";
    zelq::nt::PowerRequest up = zelq::nt::SendDevicePower(s.bus->Device(), kSet, PowerDeviceD0);
    EXPECT_EQ(s.Finish(up), STATUS_SUCCESS);
    EXPECT_EQ(zelq::nt::ReportedPowerState(s.fdo, DevicePowerState).DeviceState, PowerDeviceD0);
    EXPECT_EQ(zelq::nt::PowerStateReports(s.fdo), reports + 2);
  }
}

// The counterpart of the table's "set S0" row: there a started device ends up registered, here the
// stop came first and the wake still succeeds.
TEST(Power, WakingAStoppedDeviceOffersNothing) {
  Shell s;
  ASSERT_EQ(zelq::nt::SendPnp(s.bus->Device(), IRP_MN_START_DEVICE), STATUS_SUCCESS);
  ASSERT_EQ(zelq::nt::StopDevice(s.bus->Device()), STATUS_SUCCESS);
  zelq::nt::PowerRequest r = zelq::nt::SendSystemPower(s.bus->Device(), kSet, PowerSystemWorking);
  EXPECT_EQ(s.Finish(r), STATUS_SUCCESS);
  EXPECT_FALSE(s.Registered());
}

TEST(Power, OtherMinorsGoDownWithTheirNextStarted) {
  Shell s;
  zelq::nt::ClearPowerLog();
  zelq::nt::PowerRequest r = zelq::nt::SendSystemPower(s.bus->Device(), IRP_MN_POWER_SEQUENCE, PowerSystemWorking);
  EXPECT_EQ(s.Finish(r), STATUS_NOT_SUPPORTED);
  auto log = zelq::nt::PowerLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].startedNext.at(s.fdo), 1);
  // The driver passes the request on rather than ending it, so both devices appear, the upper one
  // first.
  EXPECT_EQ(log[0].reached, (std::vector<PDEVICE_OBJECT>{s.fdo, s.bus->Device()}));
}

}  // namespace
}  // namespace brolvane::testing
