// The modifier word a surface sets for its later requests: all buses, all
// inputs, the stereo partner.
#include "plugin_host_fixture.h"

namespace {

using namespace DorvelPlugInApi;
using Lines = std::vector<std::string>;

// Each case is two sets: one writes the modifier word as a bus parameter, the other is the request
// it should widen. With kModAllBuses a mute for bus 1 goes to buses 0 to 3; with kModPartner input
// 6 takes input 7 along and input 2 takes 3. The row with value 16 shows that a non-zero mute
// reaches the driver as 1.
TEST_F(PlugInHostTest, TheModifierWordASurfaceSetsWidensItsLaterSets) {
  fake->SetDevices({{.model = 4}});
  Model();
  PlugInHost& host = Host();
  const struct {
    int32_t mods;
    SurfaceParameter p;
    Lines sent;
  } cases[] = {
      {kModAllBuses,
       {kScopeBus, kBusMute, 1, 0, 1, {}},
       {"SetBusMute 0 1", "SetBusMute 1 1", "SetBusMute 2 1", "SetBusMute 3 1"}},
      {kModAllBuses,
       {kScopeBus, kBusMute, 1, 0, 0, {}},
       {"SetBusMute 0 0", "SetBusMute 1 0", "SetBusMute 2 0", "SetBusMute 3 0"}},
      {0, {kScopeBus, kBusMute, 2, 0, 16, {}}, {"SetBusMute 2 1"}},
      {kModAllBuses,
       {kScopeInput, kInputMute, 1, 5, 1, {}},
       {"SetInputMute 0 5 1", "SetInputMute 1 5 1", "SetInputMute 2 5 1", "SetInputMute 3 5 1"}},
      {kModPartner, {kScopeInput, kInputFader, 0, 6, 100, {}}, {"SetInputFader 0 6 100", "SetInputFader 0 7 100"}},
      {kModPartner, {kScopeInput, kInputTrim, 0, 2, 100, {}}, {"SetPreampTrim 2", "SetPreampTrim 3"}},
  };
  for (const auto& c : cases) {
    // The host keeps the word between sets, so a row with 0 has to send it as well, to end the
    // previous row's widening.
    SurfaceParameter mods{kScopeBus, kBusModifiers, 0, 0, c.mods, {}};
    ASSERT_TRUE(host.SetParameter(&mods));
    SurfaceParameter p = c.p;
    // Cleared after the modifier set, so that the log holds just what the second set sent.
    fake->ClearLog();
    host.SetParameter(&p);
    Lines sent;
    for (const std::string& line : fake->Changes())
      if (line.rfind("Prepare", 0) != 0 && line.rfind("Apply", 0) != 0) sent.push_back(line);
    // Trims carry their value after the input; only the inputs matter here.
    if (c.p.scope == kScopeInput && c.p.kind == kInputTrim)
      for (std::string& line : sent) line = line.substr(0, line.find(' ', line.find(' ') + 1));
    EXPECT_EQ(sent, c.sent) << c.mods << " " << p.scope << " " << p.kind;
  }
}

}  // namespace
