/*
 * Builds the main window's dialog template, menu, accelerators, strings and icon in code and
 * registers them with the library. Menu items and accelerators carry the same command ids, so a
 * shortcut and its menu item lead to the same command. RegisterConsoleProgramResources gathers
 * these and the other modules' entries in one local table, registers it in a single call, and then
 * adds the skin bitmaps and the window class that the dialog template names.
 */
#include "ConsoleResources.h"

#include "DorvelDlg.h"
#include "PresetDialogResources.h"
#include "SkinResources.h"
#include "StripStrings.h"
#include "skin/skin_table.h"
#include "TalkbackResources.h"

namespace {

using zelq::MenuItem;

// The key of Ctrl+\\ on the accelerator table.
constexpr WORD kVirtualKeyBackslash = 220;

zelq::Image Icon() {
  zelq::Image image;
  image.width = image.height = 32;
  // Whatever the two loops below don't paint stays 0, which leaves a margin of 4 pixels on each
  // side.
  image.pixels.assign(32 * 32, 0);
  for (int y = 4; y < 28; ++y)
    for (int x = 4; x < 28; ++x) image.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF203040;
  // Four bars, one pixel wide, at x = 8, 13, 18 and 23. The last pixel written is 23 * 32 + 23 =
  // 759, well inside the 1024 of the image.
  for (int column = 0; column < 4; ++column)
    for (int y = 8; y < 24; ++y) image.pixels[static_cast<size_t>(y) * 32 + 8 + column * 5] = 0xFFE0E4E8;
  return image;
}

}  // namespace

void AddConsoleResources(zelq::ResourceTables& t) {
  zelq::DialogTemplate dialog(
      "Tavelorn", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, 178, 201);
  dialog.menuId = DorvelDlg::kMenu;
  // Windows can't create the dialog unless this class is registered by then.
  dialog.className = DorvelDlg::kClassName;
  t.dialogs[DorvelDlg::kTemplate] = dialog;

  // The text after \t is only a label. The key itself works through the accelerator table below,
  // so the two must be changed together.
  t.menus[DorvelDlg::kMenu] = {{
      MenuItem(
          "&File",
          {
              MenuItem("Save Preset...", kCmdSavePreset),
              MenuItem("Load Preset...", kCmdLoadPreset),
              MenuItem("", kCmdInactiveFileItem, MF_GRAYED),
              MenuItem("Save", kCmdSaveFile),
              MenuItem("Load", kCmdLoadFile),
              MenuItem::Separator(),
              MenuItem("Dorvel Input Includes Computer Output", kCmdIncludeComputerOutput),
              MenuItem("&Talkback Setings",
                       {
                           MenuItem("&Configure Talkback/Listenback\tCtrl+Shift+T", DorvelDlg::kCmdConfigureTalkback),
                           MenuItem("Toggle &Talkback\tCtrl+T", DorvelDlg::kCmdToggleTalkback),
                           MenuItem("Toggle &Listenback\tCtrl+L", DorvelDlg::kCmdToggleListenback),
                       }),
              MenuItem("Peak Hold Time",
                       {
                           MenuItem("Off", kCmdPeakHoldOff),
                           MenuItem("2 Seconds", kCmdPeakHold2Seconds),
                           MenuItem("4 Seconds", kCmdPeakHold4Seconds),
                           MenuItem("10 Seconds", kCmdPeakHold10Seconds),
                           MenuItem("1 Minute", kCmdPeakHold1Minute),
                           MenuItem("5 Minutes", kCmdPeakHold5Minutes),
                           MenuItem("Infinite", kCmdPeakHoldInfinite),
                       }),
              MenuItem("E&xit (Alt-F4)", DorvelDlg::kCmdExit),
          }),
      MenuItem("&Edit",
               {
                   MenuItem("C&lear Clips\tCtrl+\\", DorvelDlg::kCmdClearClips),
                   MenuItem("&Copy\tCtrl+C", DorvelDlg::kCmdCopy),
                   MenuItem("&Paste\tCtrl+V", DorvelDlg::kCmdPaste),
               }),
  }};

  // With FVIRTKEY the letters are key codes, not characters. The modifiers must match exactly, so
  // Ctrl+T and Ctrl+Shift+T stay separate commands.
  t.accelerators[DorvelDlg::kAccelerators] = {
      {FVIRTKEY | FCONTROL, kVirtualKeyBackslash, DorvelDlg::kCmdClearClips},
      {FVIRTKEY | FCONTROL | FSHIFT, 'T', DorvelDlg::kCmdConfigureTalkback},
      {FVIRTKEY | FCONTROL, 'C', DorvelDlg::kCmdCopy},
      {FVIRTKEY | FCONTROL, 'L', DorvelDlg::kCmdToggleListenback},
      {FVIRTKEY | FCONTROL, 'T', DorvelDlg::kCmdToggleTalkback},
      {FVIRTKEY | FCONTROL, 'V', DorvelDlg::kCmdPaste},
  };

  t.strings[DorvelDlg::kCmdExit] = "Quit Dorvel";
  t.strings[DorvelDlg::kCmdCopy] = "Copy bus settings";
  t.strings[DorvelDlg::kCmdPaste] = "Overwrite bus settings from copied bus";
  t.icons[DorvelDlg::kIcon] = Icon();
}

// Has to run before the main dialog is opened, because its template, menu and class come from
// here.
void RegisterConsoleProgramResources() {
  zelq::ResourceTables tables;
  AddConsoleResources(tables);
  AddTalkbackResources(tables);
  AddPresetDialogResources(tables);
  AddStripStrings(tables);
  zelq::RegisterResources(tables);
  RegisterSkinBitmaps(zelq::kSkinConsole);
  DorvelDlg::RegisterWindowClass();
}
