// Which listed plug-ins the host makes: only classes registered with an
// in-process server that is installed; and names shown as the plug-in gave them.
#include <cctype>

#include "PlugInsMenu.h"
#include "plugin_host_fixture.h"

namespace {

using Lines = std::vector<std::string>;

std::string MenuText(CMenu& menu, UINT position) {
  char text[128] = "";
  menu.GetMenuString(position, text, sizeof text, MF_BYPOSITION);
  return text;
}

TEST_F(PlugInHostTest, OnlyClassesWithAnInstalledServerAreMade) {
  List("1", CLSID_SurfaceA);
  List("2", CLSID_SurfaceB);
  List("3", CLSID_SurfaceThrower);
  const std::string b = zelq::GuidText(CLSID_SurfaceB);
  const std::string thrower = zelq::GuidText(CLSID_SurfaceThrower);
  // B's server file is gone; the thrower's registration has no server.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + b + "\\InprocServer32").c_str(), REG_SZ,
                         "C:\\Program Files\\Surfaces\\gone.dll", 0),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + thrower + "\\InprocServer32").c_str()), ERROR_SUCCESS);
  // A's list entry names its class in small letters.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kPlugInListKey) + "\\1").c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  std::string lower = zelq::GuidText(CLSID_SurfaceA);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(RegSetValueExA(key, "clsid", 0, REG_SZ, reinterpret_cast<const BYTE*>(lower.c_str()),
                           static_cast<DWORD>(lower.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);

  PlugInHost& host = Host(false);
  ASSERT_EQ(host.PlugInCount(), 1u);
  EXPECT_STREQ(host.PlugInName(0), "Surface A");
  EXPECT_TRUE(PlugInCalls::Matching("B ").empty()) << "nothing of B was made";
  EXPECT_TRUE(PlugInCalls::Matching("Thrower ").empty());
}

TEST_F(PlugInHostTest, TheMenuShowsANameAsThePlugInGaveIt) {
  List("1", CLSID_SurfaceA);
  PlugInCalls::names = {{"A", "100% %s %d Fader"}};
  PlugInHost& host = Host();
  PlugInsMenu menu(host);
  menu.Rebuild();
  ASSERT_EQ(menu.GetMenuItemCount(), 3u);
  EXPECT_EQ(MenuText(menu, 2), "100% %s %d Fader");
}

}  // namespace
