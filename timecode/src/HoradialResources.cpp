/*
 * Builds the program's dialog, icon and string tables in memory and looks a string up again by its
 * id. HoradialResources only returns the tables, so they have to be registered before a lookup can
 * find them.
 */
#include "HoradialResources.h"

#include "mfc/afxwin.h"

zelq::ResourceTables HoradialResources() {
  zelq::ResourceTables t;
  zelq::DialogTemplate dialog(kHoradialTitle,
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | WS_VISIBLE, 0, 0,
                              kHoradialClientWidth, kHoradialClientHeight);
  dialog.pixels = true;
  t.dialogs[kHoradialDialog] = dialog;
  // A clock face: a light disc on the panel's dark blue.
  zelq::Image icon{32, 32, std::vector<uint32_t>(32 * 32, 0xFF1C2A44u)};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = x - 16, dy = y - 16;
      if (dx * dx + dy * dy < 13 * 13) icon.pixels[static_cast<size_t>(y) * 32 + x] = 0xFFE8ECF4u;
      // The hands start at the centre (16, 16): ten pixels up, dy -1 to -10, and eight to the
      // right, dx 0 to 7.
      if ((dx == 0 && dy < 0 && dy > -11) || (dy == 0 && dx >= 0 && dx < 8))
        icon.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF1C2A44u;
    }
  t.icons[kHoradialIcon] = icon;
  t.strings[kStringFrameRateOwned] = "The frame rate cannot change because another application is controlling it.";
  return t;
}

std::string LoadHoradialString(UINT id) {
  char text[512] = {};
  LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
  return text;
}
