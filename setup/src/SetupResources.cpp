/*
 * Builds the program's resources in code: error strings, the icon and four dialog templates, keyed
 * by id. The Item, Label and Page helpers add the styles that controls and pages share. The
 * control ids must be the ones the dialog classes bind and look up; positions and sizes are in
 * dialog units.
 */
#include "SetupResources.h"

#include "ConfigClasses.h"

namespace setupres {
namespace {

using zelq::DialogItem;

// Without CBS_SORT the entries stay in the order added. The pages depend on that, since they send
// a combo's position to the driver as an index.
constexpr DWORD kCombo = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;

DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  return DialogItem(cls, text, id, style | WS_VISIBLE, x, y, cx, cy);
}
DialogItem Label(const char* text, int id, int x, int y, int cx, int cy) {
  return Item("Static", text, id, SS_LEFT, x, y, cx, cy);
}

// Pages are child dialogs without WS_VISIBLE, so they stay hidden until code shows them;
// DS_CONTROL lets the Tab key move into and out of them.
zelq::DialogTemplate Page(int cx, int cy, std::vector<DialogItem> items) {
  zelq::DialogTemplate t("", WS_CHILD | DS_CONTROL, 0, 0, cx, cy, std::move(items));
  return t;
}

// A 32 x 32 icon: a blue square with a white bar.
zelq::Image Icon() {
  zelq::Image image;
  image.width = 32;
  image.height = 32;
  image.pixels.assign(32 * 32, 0xFF2050A0);
  // Rows 14 to 17 and columns 6 to 25, a bar of 20 by 4 pixels.
  for (int y = 14; y < 18; ++y)
    for (int x = 6; x < 26; ++x) image.pixels[static_cast<size_t>(y * 32 + x)] = 0xFFFFFFFF;
  return image;
}

}  // namespace

zelq::ResourceTables SetupResources() {
  zelq::ResourceTables t;
  for (const auto& [id, text] : ConfigErrorStrings()) t.strings[id] = text;
  t.icons[kIcon] = Icon();

  // The version text (y 200 to 224) lies inside the tab control's area (y 4 to 228); it is listed
  // before the tab control and so stands above it in the window order.
  t.dialogs[kMainDialog] = zelq::DialogTemplate(
      "Quimbrel", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | WS_VISIBLE, 0, 0, 215, 258,
      {Item("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 158, 237, 50, 14),
       Item("Button", "Cancel", IDCANCEL, kButton, 101, 237, 50, 14), Label("Version", kVersionText, 14, 200, 181, 24),
       Item("SysTabControl32", "", kTabs, WS_TABSTOP, 7, 4, 201, 224)});

  // A combo's height includes its opened list. Labels with id -1 are not looked up; the pedal
  // labels have ids because the page enables and disables them.
  t.dialogs[kGeneralDialog] = Page(
      197, 197,
      {Label("Sample Rate:", -1, 8, 9, 58, 8), Item("ComboBox", "", kRates, kCombo, 92, 5, 100, 88),
       Label("Clock Source:", -1, 8, 26, 58, 8), Item("ComboBox", "", kClockSources, kCombo, 92, 22, 100, 81),
       Label("Samples Per Buffer:", -1, 8, 43, 69, 8), Item("ComboBox", "", kBufferSizes, kCombo, 92, 39, 100, 146),
       Item("Button", "Enable Pedal", kEnablePedal, kCheck, 8, 65, 58, 10),
       Label("Pedal Down:", kPedalDownLabel, 15, 84, 42, 8),
       Item("Button", "Set", kPedalDownSet, kButton, 61, 81, 50, 14), Label("None", kPedalDownText, 113, 84, 77, 8),
       Label("Pedal Up:", kPedalUpLabel, 15, 108, 32, 8), Item("Button", "Set", kPedalUpSet, kButton, 61, 104, 50, 14),
       Label("None", kPedalUpText, 113, 108, 77, 8),
       Item("Button", "Enable full Wave support for legacy (MME) software. (Less efficient)", kFullWave,
            kCheck | BS_MULTILINE, 8, 133, 183, 18),
       Item("Button", "Enable Multi Channel Wave Synchronization (Recommended)", kWaveSync, kCheck | BS_MULTILINE, 8,
            154, 184, 17)});

  // The prompt and key texts are placeholders that the dialog's first exchange replaces with the
  // real prompt and the current combination.
  zelq::DialogTemplate selector("Key Selector", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 0, 0,
                                207, 73,
                                {Item("Button", "OK", IDOK, kButton, 78, 52, 50, 14),
                                 Item("Button", "Cancel", IDCANCEL, kButton, 142, 52, 50, 14),
                                 Item("Button", "Clear", kKeyClear, kButton, 14, 52, 50, 14),
                                 Label("Enter the key combination to use when the pedal is", kKeyPrompt, 7, 8, 193, 17),
                                 Item("Static", "Key text here", kKeyText, SS_CENTER, 29, 32, 148, 8)});
  t.dialogs[kKeySelectorDialog] = selector;

  // Some controls share space: the not-found text lies over the optical rows and Forget over the
  // monitor row. DeviceTab::Update shows one group or the other.
  std::vector<DialogItem> device = {
      Label("Optical Input:", kOpticalInLabel, 7, 10, 58, 8), Item("ComboBox", "", kOpticalIn, kCombo, 92, 5, 100, 88),
      Item("Static", "The Device could not be found on the bus", kNotFoundText, SS_CENTER, 7, 19, 182, 8),
      Label("Optical Output:", kOpticalOutLabel, 7, 26, 58, 8),
      Item("ComboBox", "", kOpticalOut, kCombo, 92, 22, 100, 88),
      Item("Button", "Forget", kForget, kButton, 72, 38, 50, 14),
      // Wide enough for "Phones Assignment:", which the page sets here;
      // narrower, it wraps and loses its second line.
      Label("Monitor Input:", kMonitorLabel, 7, 43, 80, 8), Item("ComboBox", "", kMonitor, kCombo, 92, 39, 100, 173)};
  const int labelY[] = {63, 79, 95, 112, 129, 146};
  const int comboY[] = {60, 77, 94, 111, 128, 145};
  // Each row needs both controls, since the page binds and hides rows up to kMaxOptions; the
  // labels' ids run on from kOptionLabel0.
  for (int row = 0; row < 6; ++row) {
    device.push_back(Label("", kOptionLabel0 + row, 7, labelY[row], 82, 8));
    device.push_back(Item("ComboBox", "", OptionCombo(row), kCombo, 92, comboY[row], 100, 88));
  }
  device.push_back(Item("Button", "Disable Interface", kDisableInterface, kCheck, 7, 163, 71, 11));
  t.dialogs[kDeviceDialog] = Page(196, 201, std::move(device));
  return t;
}

}  // namespace setupres
