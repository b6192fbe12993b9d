// The talkback panel's fly-over strings and the talkback dialog's template.
#include "TalkbackResources.h"

#include <string>

namespace {

// The text is taken by value so that strings built by the caller can be moved into the item.
zelq::DialogItem Item(const char* cls, std::string text, int id, DWORD style, int x, int y, int cx, int cy) {
  return zelq::DialogItem(cls, std::move(text), id, style | WS_VISIBLE, x, y, cx, cy);
}

// Captions are one line, 8 high, with id -1, since they need no lookup.
zelq::DialogItem Label(const char* text, int x, int y, int cx) {
  return Item("Static", text, -1, SS_LEFT, x, y, cx, 8);
}

// One column: mic list, dim slider, outputs; talkback on the left.
void AddColumn(std::vector<zelq::DialogItem>& items, const char* what, const char* micLabel, UINT bar, int mic, int dim,
               int outputs, int micX, int dimX, int treeX) {
  const std::string name = what;
  // A static control with SS_BITMAP takes its picture from its text, where "#" and a number name a
  // resource by id: bar 123 would give "#123".
  items.push_back(Item("Static", "#" + std::to_string(bar), -1, SS_BITMAP, treeX, 7, 110, 6));
  items.push_back(Item("ComboBox", "", mic, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, micX, 24, 96, 120));
  items.push_back(Label(micLabel, micX, 40, 96));
  // The scale is lined up with the slider below by its spaces alone, so a change of font or slider
  // width shifts the marks.
  items.push_back(Label("-inf  -12     -6                 0", dimX + 3, 53, 104));
  // The slider and the tree are common controls; their classes must be registered before the
  // dialog is created, or its creation fails.
  items.push_back(Item("msctls_trackbar32", "", dim, WS_TABSTOP | TBS_AUTOTICKS, dimX, 62, 104, 20));
  items.push_back(Label((name + " Monitor Dim").c_str(), dimX + 3, 84, 100));
  items.push_back(Label((name + " Outputs").c_str(), treeX + 3, 110, 100));
  items.push_back(Item("SysTreeView32", "", outputs, WS_TABSTOP | WS_BORDER | TVS_CHECKBOXES, treeX, 121, 113, 90));
}

}  // namespace

void AddTalkbackResources(zelq::ResourceTables& t) {
  t.strings[kStrTalkbackHelp] = "Press to enable Talkback";
  t.strings[kStrSpaceLocksOn] = "Press SPACE to lock on";
  t.strings[kStrListenbackHelp] = "Press to enable Listenback";
  t.strings[kStrLinkHelp] = "Press to link Listenback to Talkback";

  zelq::DialogTemplate d("Configure Talkback/Listenback", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 255,
                         241);
  d.fontName = "MS Shell Dlg";
  d.pointSize = 8;
  // The columns differ in ids and x positions. The talkback tree covers x 7 to 120 and the
  // listenback tree 135 to 248, within the dialog's width of 255.
  AddColumn(d.items, "Talkback", "Talkback  Mic Input", kBmpTalkbackBar, kIdTalkbackMic, kIdTalkbackDim,
            kIdTalkbackOutputs, 16, 13, 7);
  AddColumn(d.items, "Listenback", "Listenback Mic Input", kBmpListenbackBar, kIdListenbackMic, kIdListenbackDim,
            kIdListenbackOutputs, 146, 145, 135);
  // Three buttons 50 wide with 16 between them: 41, 107 and 173. Coming last in the list, they are
  // reached by Tab after both columns.
  d.items.push_back(Item("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 41, 220, 50, 14));
  d.items.push_back(Item("Button", "APPLY", kIdApply, WS_TABSTOP | BS_PUSHBUTTON, 107, 220, 50, 14));
  d.items.push_back(Item("Button", "CANCEL", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 173, 220, 50, 14));
  t.dialogs[kDlgConfigureTalkback] = std::move(d);
}
