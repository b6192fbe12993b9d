/*
 * Checks how the host loads, starts, drives and unloads listed plug-ins, mostly by comparing the
 * exact lines the test plug-in logs. List and Enable have to come before Host, because the host
 * reads the list and the flags while loading; Host(false) keeps the lines logged during that.
 * Changed flags reach the registry when the host is destroyed, so tests call DestroyHost before
 * they look at stored values. The log, the names and some preferences are static and outlive a
 * host.
 */
#include <thread>

#include "PlugInsMenu.h"
#include "plugin_host_fixture.h"
#include "zelq/machine.h"

using namespace DorvelPlugInApi;
using Lines = std::vector<std::string>;

namespace {

// False when the key cannot be opened or holds no such flag. Callers preset the output to the
// opposite of what they expect, so a value left untouched fails the check.
bool StoredFlag(HKEY root, const std::string& subkey, bool* on) {
  PlugInPrefs prefs;
  return prefs.Open(root, std::string(kSurfacePrefsKey) + "\\" + subkey) && prefs.ReadFlag("Enabled", on);
}

TEST_F(PlugInHostTest, LoadsInRegistryOrderAndDropsWhatItCannotUse) {
  List("1", CLSID_SurfaceA);
  List("2", CLSID_SurfaceVersion2);
  List("3", CLSID_SurfaceNoClassQI);
  List("4", TestPlugInClass(99));  // the server does not make it
  PlugInHost& host = Host(false);
  // All classes are created before the first is loaded. A keeps one reference after creation;
  // loading raises it to three, one of them through an AddRef that is not logged, and "Release 2"
  // gives one back. V2 goes the same way until its version is read, then falls to one and is never
  // asked for its name.
  EXPECT_EQ(PlugInCalls::log, (Lines{
                                  // creation asks for the class id itself
                                  "A QI CLSID",
                                  "A Release 1",  //
                                  "V2 QI CLSID",
                                  "V2 Release 1",  //
                                  "NoQI QI CLSID",
                                  "NoQI Release 0",  //
                                  // loading
                                  "A QI IID",
                                  "A Release 2",
                                  "A GetApiVersion",
                                  "A Query 4 1",  //
                                  "V2 QI IID",
                                  "V2 Release 2",
                                  "V2 GetApiVersion",
                                  "V2 Release 1",
                              }));
  // Only A is left: V2 has the wrong version, NoQI could not be created, and class 99 has no row
  // in the server's table.
  ASSERT_EQ(host.PlugInCount(), 1u);
  EXPECT_STREQ(host.PlugInName(0), "Surface A");
  EXPECT_FALSE(host.PlugInEnabled(0));

  PlugInCalls::log.clear();
  DestroyHost();
  // Not started, so not stopped; every reference given back.
  EXPECT_EQ(PlugInCalls::log, (Lines{"A Release 1", "A Release 0", "V2 Release 0"}));
}

TEST_F(PlugInHostTest, NoListMeansNoPlugInsAndOnlyThePreferenceItems) {
  PlugInHost& host = Host();
  EXPECT_EQ(host.PlugInCount(), 0u);
  MixerSnapshot state{};
  state.status = MixerSnapshot::kInSync;
  Read(state);
  host.Idle();
  EXPECT_TRUE(PlugInCalls::log.empty());
  PlugInsMenu menu(host);
  menu.Rebuild();
  ASSERT_EQ(menu.GetMenuItemCount(), 2u);
  EXPECT_EQ(menu.GetMenuItemID(0), PlugInsMenu::kFollowId);
  EXPECT_EQ(menu.GetMenuItemID(1), PlugInsMenu::kShareId);
  EXPECT_FALSE(menu.Contains(20022));
}

TEST_F(PlugInHostTest, EnabledFlagsAreReadAtLoadAndWrittenAtUnload) {
  List("1", CLSID_SurfaceA);
  List("2", CLSID_SurfaceB);
  Enable("Surface A");
  PlugInHost& host = Host(false);
  EXPECT_EQ(PlugInCalls::Matching("A Start"), Lines{"A Start"});
  EXPECT_TRUE(PlugInCalls::Matching("B Start").empty());

  PlugInsMenu menu(host);
  menu.Rebuild();
  ASSERT_EQ(menu.GetMenuItemCount(), 4u);
  // The ids advance by 4 per plug-in: A's switch is 20022, B's is 20022 + 4 = 20026, and B's
  // configuration follows at 20027. 20028 is past B's items.
  EXPECT_TRUE(menu.Contains(20022) && menu.Contains(20027) && !menu.Contains(20028));
  PlugInCalls::log.clear();
  EXPECT_TRUE(menu.OnCommand(20022));  // A off
  EXPECT_TRUE(menu.OnCommand(20026));  // B on
  EXPECT_TRUE(menu.OnCommand(20027));  // B's configuration
  // Each switch takes effect during the command itself, without waiting for an idle pass.
  EXPECT_EQ(PlugInCalls::log, (Lines{"A Stop", "B Start", "B Notify 8 2 0 0 0"}));
  EXPECT_FALSE(host.PlugInEnabled(0));
  EXPECT_TRUE(host.PlugInEnabled(1));

  PlugInCalls::log.clear();
  DestroyHost();
  EXPECT_EQ(PlugInCalls::Matching("B Stop"), Lines{"B Stop"});
  bool a = true, b = false;
  ASSERT_TRUE(StoredFlag(HKEY_LOCAL_MACHINE, "Surface A", &a));
  ASSERT_TRUE(StoredFlag(HKEY_LOCAL_MACHINE, "Surface B", &b));
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
}

TEST_F(PlugInHostTest, AStandardUserKeepsTheStoredPreferencesAndHisOwnChanges) {
  List("1", CLSID_SurfaceA);
  Enable("Surface A");
  ASSERT_TRUE(PlugInPrefs::WritePreference(kGlobalPrefsSubkey, "UIShouldFollowSurfaces", true));
  // Set only after the preferences above are stored, because a standard user could not write them
  // to the machine's key.
  zelq::SetMachineSetting("user.admin", "0");

  PlugInHost& host = Host(false);
  EXPECT_EQ(PlugInCalls::Matching("A Start"), Lines{"A Start"});
  EXPECT_TRUE(PlugInHost::UIShouldFollowSurfaces());
  // A was enabled, so this turns it off; the change is to be stored for the user when the host is
  // destroyed.
  host.TogglePlugIn(0);
  PlugInHost::SetDisableInBackground(true);
  DestroyHost();

  bool machine = false, user = true;
  ASSERT_TRUE(StoredFlag(HKEY_LOCAL_MACHINE, "Surface A", &machine));
  ASSERT_TRUE(StoredFlag(HKEY_CURRENT_USER, "Surface A", &user));
  EXPECT_TRUE(machine) << "a standard user cannot write the machine's copy";
  EXPECT_FALSE(user);

  // Without this the second host could use the preferences still in memory, and the test would not
  // prove that they were stored.
  PlugInHost::ForgetPreferencesForTest();
  PlugInCalls::log.clear();
  Host(false);
  EXPECT_TRUE(PlugInCalls::Matching("A Start").empty()) << "the user's own choice holds";
  EXPECT_TRUE(PlugInHost::DisableInBackground());
}

TEST_F(PlugInHostTest, PlugInNamesNeverChooseAnotherKeyThanTheirOwn) {
  List("1", CLSID_SurfaceA);
  List("2", CLSID_SurfaceB);
  List("3", CLSID_SurfaceThrower);
  // Two plug-ins share a name that contains a path step, and the third fills all 64 bytes without
  // a terminator.
  PlugInCalls::names = {{"A", "..\\Evil"}, {"B", "..\\Evil"}, {"Thrower", std::string(64, 'x')}};
  PlugInHost& host = Host();
  ASSERT_EQ(host.PlugInCount(), 3u);
  EXPECT_STREQ(host.PlugInName(0), "..\\Evil");
  // The host keeps 63 characters, which leaves the last byte for the terminator.
  EXPECT_EQ(std::string(host.PlugInName(2)), std::string(63, 'x'));
  host.TogglePlugIn(0);
  DestroyHost();

  bool a = false, b = true, evil = false;
  // The backslash becomes an underscore in the key name. B would land on the same key, so its
  // class id is appended; otherwise B's false could overwrite A's true.
  EXPECT_TRUE(StoredFlag(HKEY_LOCAL_MACHINE, ".._Evil", &a));
  EXPECT_TRUE(StoredFlag(HKEY_LOCAL_MACHINE, ".._Evil " + zelq::GuidText(CLSID_SurfaceB), &b));
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  // Neither a sibling key reached through the ".." nor the parent key itself has received a flag.
  EXPECT_FALSE(StoredFlag(HKEY_LOCAL_MACHINE, "Evil", &evil));
  EXPECT_FALSE(StoredFlag(HKEY_LOCAL_MACHINE, "", &evil));
}

TEST_F(PlugInHostTest, ActivationStartsAndStopsOnlyWhenSurfacesAreShared) {
  List("1", CLSID_SurfaceA);
  List("2", CLSID_SurfaceB);
  Enable("Surface A");
  PlugInHost& host = Host();
  // The rows build on each other: each starts from the state the one before left. B is not
  // enabled, so it must stay silent throughout.
  const struct {
    bool share;
    bool active;
    Lines calls;
  } steps[] = {
      {false, false, {}},                           // not shared: activation changes nothing
      {false, true, {}},         {true, true, {}},  // unchanged
      {true, false, {"A Stop"}}, {true, false, {}}, {true, true, {"A Start"}},
  };
  for (const auto& step : steps) {
    PlugInHost::SetDisableInBackground(step.share);
    PlugInCalls::log.clear();
    host.SetActive(step.active);
    EXPECT_EQ(PlugInCalls::log, step.calls) << step.share << step.active;
  }
}

TEST_F(PlugInHostTest, AThrowInIdleEndsOnlyThatPass) {
  List("1", CLSID_SurfaceThrower);
  List("2", CLSID_SurfaceA);
  Enable("Thrower");
  Enable("Surface A");
  PlugInHost& host = Host();
  for (int pass = 0; pass < 2; ++pass) {
    PlugInCalls::log.clear();
    host.Idle();
    // A is listed second and enabled, yet has no line: the throw ends the pass before its turn.
    // The second round shows that Thrower is called again and not dropped.
    EXPECT_EQ(PlugInCalls::log, Lines{"Thrower Idle"});
    // Deferring has to end even when the pass is left by an exception, or later changes would stay
    // uncommitted.
    EXPECT_FALSE(model().DeferCommits()) << "commits are deferred during the plug-ins' pass only";
  }
  EXPECT_TRUE(host.PlugInEnabled(0));
}

TEST_F(PlugInHostTest, RequestsFromAnotherThreadAreRefused) {
  PlugInHost& host = Host();
  SurfaceParameter p{kScopeInput, kInputFader, 0, 1, 100, {}};
  bool answer = true;
  // When SetParameter is refused, the || goes on to try GetParameter, so false means that both
  // were refused. The join comes before answer is read, so the two threads do not race for it.
  std::thread([&] { answer = host.SetParameter(&p) || host.GetParameter(&p); }).join();
  EXPECT_FALSE(answer);
  EXPECT_TRUE(fake->Changes().empty());
}

}  // namespace
