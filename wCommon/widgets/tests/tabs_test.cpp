// The bus tabs over a mixer model on the fake bus driver.
#include <gtest/gtest.h>

#include <memory>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "TabBtns.h"
#include "widget_test_util.h"

namespace {

using wtest::Log;

// The console as the model sees it: answers the rename prompt.
class Console : public BusClient, public RenameBusPrompt {
 public:
  // Both roles write to this one log, so a test can check the order of a rename prompt and the
  // refresh that follows it.
  Log log;
  void RefreshLayout() override {}
  void SetInputRange(int32_t, int32_t, int32_t) override {}
  void SetMasterFader(uint32_t) override {}
  void SetMasterClip(uint32_t, uint32_t) override {}
  void SetMasterMeters(uint32_t, uint32_t) override {}
  void RefreshAll() override { log.push_back("RefreshAll"); }
  void SetSoloActive(bool) override {}
  void ShowIncludeComputerOutput(bool) override {}
  void ShowTalkback(bool) override {}
  void ShowListenback(bool) override {}
  void ShowTalkbackLink(bool) override {}
  // Plays a user who accepts the prompt with a new name: returning true with "Keys" is what the
  // double-click test later finds as the bus name.
  bool EditBusName(const char* current, std::string* edited) override {
    log.push_back(std::string("rename ") + current);
    *edited = "Keys";
    return true;
  }
};

class TabBtnsTest : public wtest::WidgetTest {
 protected:
  // The fake driver and mixer are set up before the model is built, and the model before the tabs
  // that are given its address. The tabs sit at 10,40, which is why Tab() adds 10 to a local x.
  void SetUp() override {
    WidgetTest::SetUp();
    ResetDriverFlagsForTest();
    driver_ = FakeBusDriver::Install();
    fake = std::make_unique<FakeMixer>(*driver_);
    fake->SetSampleRate(48000);
    fake->SetDestinationCount(4);
    model = std::make_unique<FWMediator>();
    model->SetBusClient(&console);
    model->SetRenameBusPrompt(&console);
    tabs = std::make_unique<TabBtns>(&root, model.get());
    tabs->Setup(nullptr, {10, 40});
    root.SetHost(&host);
  }
  // Goes in reverse of SetUp: the tabs before the model they were given, and the session ends
  // while the fake driver is still installed.
  void TearDown() override {
    tabs.reset();
    model.reset();
    EndApiSession();
    driver_->Uninstall();
    ResetDriverFlagsForTest();
    WidgetTest::TearDown();
  }
  // The device's buses lead to these destinations; the model reads them.
  void Destinations(std::initializer_list<uint8_t> destinations) {
    MixerSnapshot state{};
    state.status = MixerSnapshot::kInSync;
    int bus = 0;
    // The place in the list is the bus index, so {2, 1, 3, 4} gives the bus at index 1 destination
    // 1.
    for (uint8_t d : destinations) state.buses[bus++].destinationMute = d;
    fake->SetState(state);
    AdvanceMs(1000);  // past the hold-off
    uint32_t status = 0;
    ASSERT_TRUE(model->ReadMixerState(&status));
  }
  // The tab's caption box at local x.
  PackedPoint Tab(int x) const { return {static_cast<int16_t>(10 + x), 50}; }
  Log PhonesSent() {
    Log sent;
    for (const std::string& c : fake->Changes())
      if (c.rfind("SetPhonesAssignment", 0) == 0) sent.push_back(c);
    // Drops the whole log, other changes included, so the next call reports only what came after
    // this one.
    fake->ClearLog();
    return sent;
  }

  wtest::WidgetHost host{500, 80};
  wtest::Panel root{nullptr, {0, 0}, {500, 80}};
  wtest::Mouse mouse{root};
  Console console;
  std::unique_ptr<FakeMixer> fake;
  std::unique_ptr<FWMediator> model;
  std::unique_ptr<TabBtns> tabs;

 private:
  std::shared_ptr<FakeBusDriver> driver_;
};

TEST_F(TabBtnsTest, FourBusesWithTheirNamesAndThePhonesMarker) {
  Destinations({2, 1, 3, 4});
  model->SetBusName(1, "Drums");
  tabs->Refresh();
  EXPECT_EQ(tabs->BusCount(), 4);
  EXPECT_STREQ(tabs->Caption(1)->Text(), "Drums");
  // The phones hear destination 1, which bus 2 (index 1) leads to.
  ASSERT_TRUE(tabs->MarkerShown());
  EXPECT_EQ(tabs->MarkerBus(), 1);
  // Seven entries are expected: the tabs' image, the marker, the font and four captions, which
  // makes entry 4 the caption of the second bus.
  const Log drawn = wtest::Drawn(*tabs);
  ASSERT_EQ(drawn.size(), 7u);
  EXPECT_EQ(drawn[0], "image 10075 at 0,0");
  EXPECT_EQ(drawn[1], "image " + std::to_string(ImageKey(10079, 10080)) + " at 204,5");
  EXPECT_EQ(drawn[4], "text 'Drums' at 158,4 rgb 0,0,0");

  // Phones that follow the mix mark the current bus.
  model->SetPhonesFollowActiveMix(true);
  model->SelectBus(2);
  tabs->Refresh();
  EXPECT_EQ(tabs->CurrentBus(), 2);
  EXPECT_EQ(tabs->MarkerBus(), 2);
  EXPECT_EQ(wtest::Drawn(*tabs)[0], "image 10077 at 0,0");
}

TEST_F(TabBtnsTest, ClickSelectsTheBusAndDoubleClickRenamesIt) {
  Destinations({2, 1, 3, 4});
  model->SetPhonesFollowActiveMix(true);
  tabs->Refresh();
  fake->ClearLog();
  // The rows build on each other: the first selects index 2, and the next two must leave it there
  // and send nothing. A phones text carries the destination of the clicked bus, so index 0 expects
  // destination 2.
  const struct {
    int x;
    int32_t current;
    const char* phones;
  } clicks[] = {
      {230, 2, "SetPhonesAssignment 3"},
      {324, 2, ""},  // the box's right edge: still bus 3
      {115, 2, ""},  // between two tabs
      {18, 0, "SetPhonesAssignment 2"},
      {430, 3, "SetPhonesAssignment 4"},
  };
  for (const auto& c : clicks) {
    mouse.Click(Tab(c.x));
    EXPECT_EQ(model->CurrentBus(), c.current) << c.x;
    EXPECT_EQ(PhonesSent(), *c.phones ? Log{c.phones} : Log{}) << c.x;
  }
  EXPECT_TRUE(model->FullRefreshPending());
  // The last row left index 3 current, and x 350 falls in that same tab. "Bus 4" is its default
  // name, counted from 1.
  console.log.clear();
  mouse.DoubleClick(Tab(350));
  EXPECT_EQ(console.log, (Log{"rename Bus 4", "RefreshAll"}));
  CFString* name = nullptr;
  model->BusName(3, name);
  EXPECT_STREQ(name->Text(), "Keys");
  CFString::Release(name);
}

TEST_F(TabBtnsTest, TwoBusModeTakesTheModelBackToTheFirstBus) {
  Destinations({3, 2, 4, 1});
  model->SetPhonesFollowActiveMix(true);
  model->SelectBus(2);
  tabs->Refresh();
  // RefreshDeviceInfo makes the model take up the new rate, at which it has two buses. Its current
  // index 2 is then out of range until the tabs' Refresh below puts it back to 0.
  fake->SetSampleRate(192000);
  model->RefreshDeviceInfo();
  ASSERT_EQ(model->BusCount(), 2);
  fake->ClearLog();

  const int updates = host.updates;
  tabs->Refresh();
  EXPECT_EQ(model->CurrentBus(), 0);
  EXPECT_TRUE(model->FullRefreshPending());
  EXPECT_EQ(PhonesSent(), Log{"SetPhonesAssignment 3"}) << "the phones follow to bus 1";
  EXPECT_EQ(host.updates, updates) << "the console's full refresh redraws";
  EXPECT_EQ(tabs->CurrentBus(), 0);
  EXPECT_EQ(wtest::Drawn(*tabs)[0], "image 10081 at 0,0") << "a two-bus tab, never past them";

  // Phones on destination 1, which only bus 4 leads to: no tab to mark.
  model->SetPhonesFollowActiveMix(false);
  tabs->Refresh();
  EXPECT_FALSE(tabs->MarkerShown());
  EXPECT_EQ(wtest::Drawn(*tabs).size(), 4u) << "the tabs' look, the font and two captions";
  // With four buses this x lies in the third tab, between the 230 and 324 clicked in the test
  // above.
  mouse.Click(Tab(250));
  EXPECT_EQ(model->CurrentBus(), 0) << "no third tab";
}

}  // namespace
