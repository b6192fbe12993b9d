// Resource tables and the Load calls over them; editing menus by command and
// by position.
#include "user_test_util.h"
#include "zelq/gdi.h"
#include "zelq/resources.h"

namespace {

// Checks that resources registered for a module come back through the Windows load calls by id,
// and that menus can be edited by command or by position. The fixture makes a module for each
// test, fills one set of tables and registers it; the load tests read through module_, which
// teardown clears. Their expected counts, texts and pixels mirror the fixture's entries, so the
// two must change together. The menu editing test uses none of this and builds its own menus.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = zelq::CreateResourceModule();
    zelq::ResourceTables t;
    t.strings[57634] = "Copy bus settings";
    t.strings[7] = "Caf\xC3\xA9";  // UTF-8 in the table, Windows-1252 from LoadStringA
    // The order of entries matters, because the tests address the separator as position 2 and the
    // nested submenu as position 3 of the first popup.
    t.menus[133] = {{{"&File",
                      {{"Save Preset...", 32775},
                       {"", 32779, MF_GRAYED},
                       zelq::MenuItem::Separator(),
                       {"Peak Hold Time", {{"Off", 32796}, {"Infinite", 32802, MF_CHECKED}}}}},
                     {"&Edit", {{"&Copy\tCtrl+C", 57634}}}}};
    t.accelerators[134] = {{FVIRTKEY | FCONTROL, VK_OEM_5, 32792}, {FVIRTKEY | FCONTROL | FSHIFT, 'T', 32782}};
    t.bitmaps[10006] = {2, 1, {0xFF112233, 0x80445566}};
    // The pixels come from a function instead of a stored list. At 1 wide and 2 high, the second
    // value lands at (0, 1).
    t.bitmaps[10008] = {1, 2, {}, [] { return std::vector<uint32_t>{0xFF010203, 0xFF040506}; }};
    // Two by two needs four pixels and the function returns one, so loading this id has to give
    // null.
    t.bitmaps[10009] = {2, 2, {}, [] { return std::vector<uint32_t>{0xFF010203}; }};  // made too short
    t.icons[135] = {1, 1, {0xFFFF0000}};
    zelq::RegisterResources(t, module_);
  }
  void TearDown() override { zelq::ClearResources(module_); }
  HINSTANCE module_ = nullptr;
};

// The size passed includes the terminator: 8 bytes take 7 characters and a null, and the call
// returns 7. A missing id returns 0.
TEST_F(ResourcesTest, StringsAreCutToTheBufferAndMissingOnesAreEmpty) {
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(LoadStringA(module_, 57634, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Copy bu");
  char full[64];
  // The accented letter takes two bytes in the table but one in the result, so the count is 4 and
  // not 5.
  EXPECT_EQ(LoadStringA(module_, 7, full, sizeof full), 4);
  EXPECT_STREQ(full, "Caf\xE9");
  WCHAR wide[8];
  EXPECT_EQ(LoadStringW(module_, 7, wide, 8), 4);
  EXPECT_EQ(wide[3], u'\u00E9');
  // Without this the old text would still be there; the check below shows that the failed load
  // itself empties the buffer.
  full[0] = 'x';
  EXPECT_EQ(LoadStringA(module_, 999, full, sizeof full), 0);
  EXPECT_EQ(full[0], '\0');
  EXPECT_EQ(LoadStringA(nullptr, 57634, full, sizeof full), 0);  // another module's table
}

// Ids that cannot be loaded must give null: 134 names accelerators rather than a menu, and 10007
// has no entry at all.
TEST_F(ResourcesTest, MenusAcceleratorsBitmapsAndIconsComeFromTheTables) {
  HMENU bar = LoadMenuA(module_, MAKEINTRESOURCEA(133));
  ASSERT_NE(bar, nullptr);
  // A name made of # and decimal digits means the same integer id.
  EXPECT_EQ(LoadMenuA(module_, "#133") != nullptr, true);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  HMENU file = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(GetMenuItemID(file, 0), 32775u);
  EXPECT_EQ(GetMenuState(file, 32779, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuItemID(file, 3), static_cast<UINT>(-1));  // a submenu
  // A search by command goes down through submenus: 32802 sits two levels below the bar.
  EXPECT_EQ(GetMenuState(bar, 32802, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  char text[32];
  // The ampersand and the tab count as characters: 5 for "&Copy", 1 for the tab and 6 for "Ctrl+C"
  // make 12.
  EXPECT_EQ(GetMenuStringA(bar, 57634, text, sizeof text, MF_BYCOMMAND), 12);
  EXPECT_STREQ(text, "&Copy\tCtrl+C");
  EXPECT_EQ(LoadMenuA(module_, MAKEINTRESOURCEA(134)), nullptr);

  HACCEL accel = LoadAcceleratorsA(module_, MAKEINTRESOURCEA(134));
  ASSERT_NE(accel, nullptr);
  EXPECT_TRUE(DestroyAcceleratorTable(accel));
  EXPECT_FALSE(DestroyAcceleratorTable(accel));

  HBITMAP bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(10006));
  ASSERT_NE(bitmap, nullptr);
  zelq::Surface pixels;
  ASSERT_TRUE(zelq::CopyBitmapToSurface(bitmap, pixels));
  EXPECT_EQ(pixels.width, 2);
  EXPECT_EQ(pixels.at(0, 0), 0xFF112233u);
  EXPECT_EQ(pixels.at(1, 0), 0x80445566u);
  DeleteObject(bitmap);
  EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(10007)), nullptr);
  bitmap = LoadBitmapA(module_, MAKEINTRESOURCEA(10008));
  ASSERT_NE(bitmap, nullptr) << "pixels made at the load";
  ASSERT_TRUE(zelq::CopyBitmapToSurface(bitmap, pixels));
  EXPECT_EQ(pixels.at(0, 1), 0xFF040506u);
  DeleteObject(bitmap);
  EXPECT_EQ(LoadBitmapA(module_, MAKEINTRESOURCEA(10009)), nullptr) << "made pixels must fill the size";

  HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(135));
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(135)), icon);  // shared
  // A null module gives the system's stock icons, so IDI_WARNING loads while 135, registered only
  // for module_, does not.
  EXPECT_NE(LoadIconA(nullptr, IDI_WARNING), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(135)), nullptr);
  // The bar was never attached to a window, so the test has to destroy it; its submenus go with
  // it.
  DestroyMenu(bar);
}

TEST(MenuEditing, ItemsByCommandAndByPosition) {
  HMENU bar = CreateMenu();
  HMENU device = CreatePopupMenu();
  AppendMenuA(device, MF_STRING | MF_CHECKED, 20012, "Q60");
  AppendMenuA(device, MF_STRING, 20013, "Q70");
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(device), "&Device"));
  // With MF_POPUP the third argument must be a menu handle, so a plain number is refused.
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, 12345, "not a menu"));

  // The calls run while the array is being initialised, top to bottom, and the loop only compares
  // their answers. Row order therefore matters: the last row gets MF_GRAYED back because the row
  // before it grayed the item.
  struct Case {
    const char* what;
    DWORD result;
    DWORD want;
  } cases[] = {
      {"check by command in a submenu, answering the old state", CheckMenuItem(bar, 20013, MF_BYCOMMAND | MF_CHECKED),
       MF_UNCHECKED},
      {"uncheck by position", CheckMenuItem(device, 0, MF_BYPOSITION | MF_UNCHECKED), MF_CHECKED},
      {"no such item", CheckMenuItem(bar, 4711, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1)},
      {"gray, answering it was enabled", static_cast<DWORD>(EnableMenuItem(bar, 20012, MF_GRAYED)), MF_ENABLED},
      {"enable again", static_cast<DWORD>(EnableMenuItem(bar, 20012, MF_ENABLED)), MF_GRAYED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.want) << c.what;

  // The new item goes into whichever submenu holds 20013, giving the order 20012, 20014, 20013.
  EXPECT_TRUE(InsertMenuA(bar, 20013, MF_BYCOMMAND | MF_STRING, 20014, "Q80"));  // before Q70, in the submenu
  EXPECT_EQ(GetMenuItemID(device, 1), 20014u);
  // A null buffer of size 0 only asks for the length; 3 is the length of "Q70", now pushed to
  // position 2.
  EXPECT_EQ(GetMenuStringA(device, 2, nullptr, 0, MF_BYPOSITION), 3);
  EXPECT_TRUE(DeleteMenu(bar, 20014, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(device), 2);

  // Remove leaves the submenu to the caller; Delete destroys it.
  EXPECT_TRUE(RemoveMenu(bar, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(device));
  // The removed submenu is still a valid handle, so it can be attached again for the DeleteMenu
  // case.
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(device), "&Device");
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(device));
  EXPECT_FALSE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(bar), 0);
  DestroyMenu(bar);
  // A destroyed menu answers -1, unlike an empty one, which answers 0.
  EXPECT_EQ(GetMenuItemCount(bar), -1);
}

}  // namespace
