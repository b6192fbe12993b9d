// The templates of the Save Preset, Load Preset and Edit Bus Name dialogs.
#include "PresetDialogResources.h"

namespace {

// WS_VISIBLE is added here because a control created without it stays hidden.
zelq::DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  return zelq::DialogItem(cls, text, id, style | WS_VISIBLE, x, y, cx, cy);
}

// The frame and font shared by the three dialogs; callers give the caption, size and items.
zelq::DialogTemplate Modal(const char* caption, int cx, int cy, std::vector<zelq::DialogItem> items) {
  zelq::DialogTemplate t(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, cx, cy, std::move(items));
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  return t;
}

// OK and Cancel share a row, so the caller gives just y. Cancel covers x 65 to 115 and OK starts
// at 117, a gap of 2. BS_DEFPUSHBUTTON lets Enter press OK.
zelq::DialogItem Ok(int y) { return Item("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 117, y, 50, 14); }
zelq::DialogItem Cancel(int y) { return Item("Button", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 65, y, 50, 14); }

}  // namespace

void AddPresetDialogResources(zelq::ResourceTables& t) {
  // Tab follows the order of the items: name box, preset list, OK, Cancel. The labels have id -1,
  // the usual value for controls that need no lookup.
  t.dialogs[kDlgSavePreset] =
      Modal("Save Current Settings To Device Preset", 174, 94,
            // The two labels are wide enough for the face we draw with;
            // narrower, they wrap and lose their end.
            {Item("Static", "Preset Name (16 characters)", -1, SS_LEFT, 12, 11, 93, 8),
             Item("Edit", "", kIdPresetName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 12, 21, 105, 14),
             Item("Static", "Overwrite preset", -1, SS_LEFT, 13, 41, 55, 8),
             Item("ComboBox", "", kIdSavePresetList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 13, 50, 105, 299),
             Ok(72), Cancel(72)});
  // A combo box's height includes its dropped-down list, which is why 391 can exceed the dialog's
  // own 63.
  t.dialogs[kDlgLoadPreset] =
      Modal("Load Device Preset", 174, 63,
            {Item("Static", "Load Preset", -1, SS_LEFT, 13, 10, 39, 8),
             Item("ComboBox", "", kIdLoadPresetList, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 13, 19, 105, 391),
             Ok(42), Cancel(42)});
  t.dialogs[kDlgRenameBus] = Modal(
      "Edit Bus Name", 174, 58,
      {Item("Edit", "", kIdBusName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 11, 12, 105, 14), Ok(37), Cancel(37)});
}
