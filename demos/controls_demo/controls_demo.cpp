// The controls demo's dialogs.
#include "controls_demo.h"

#include <string>

#include "zelq/resources.h"

namespace controlsdemo {
namespace {

// WS_VISIBLE is added here, so callers pass only the other styles. An id of -1 is for controls
// that the code never looks up.
zelq::DialogItem Ctl(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  zelq::DialogItem i;
  i.className = cls;
  i.text = text;
  i.id = id;
  i.style = style | WS_VISIBLE;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

zelq::DialogTemplate Dialog(const char* caption, DWORD style, int cx, int cy, std::vector<zelq::DialogItem> items) {
  zelq::DialogTemplate t;
  t.caption = caption;
  t.style = style;
  t.cx = cx;
  t.cy = cy;
  t.items = std::move(items);
  return t;
}

// A red bar, as the talkback column's heading.
zelq::Image Bar() {
  // The pixel array must hold width times height entries, here 60 * 6 = 360, so change the size in
  // both places.
  zelq::Image image;
  image.width = 60;
  image.height = 6;
  image.pixels.assign(60 * 6, 0xFFC02020);
  return image;
}

}  // namespace

// Must run before a dialog is created, since the dialogs find their templates by the ids used as
// keys here.
void RegisterDemo(HINSTANCE module) {
  zelq::ResourceTables t;
  t.dialogs[kMainDialog] = Dialog(
      "Controls Demo", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE, 230, 262,
      {Ctl("SysTabControl32", "", kTab, WS_TABSTOP, 7, 4, 216, 200),
       Ctl("Static", "#300", -1, SS_BITMAP, 7, 208, 60, 6), Ctl("Static", "Version", kStatus, SS_LEFT, 7, 218, 150, 10),
       Ctl("msctls_progress32", "", kProgress, 0, 7, 230, 100, 8),
       Ctl("Button", "Save &As...", kSaveAs, WS_TABSTOP | BS_PUSHBUTTON, 7, 242, 50, 14),
       Ctl("Button", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 117, 242, 50, 14),
       Ctl("Button", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 173, 242, 50, 14)});
  // Both pages are children without WS_VISIBLE, so they stay hidden until ShowPage picks one.
  // DS_CONTROL lets the Tab key move between a page's controls and those of the dialog around it.
  t.dialogs[kGeneralPage] =
      Dialog("", WS_CHILD | DS_CONTROL, 200, 170,
             {Ctl("Static", "Sample Rate:", -1, SS_LEFT, 8, 9, 58, 8),
              Ctl("ComboBox", "", kRates, WS_TABSTOP | CBS_DROPDOWNLIST, 92, 5, 100, 88),
              Ctl("Button", "Enable Pedal", kPedal, WS_TABSTOP | BS_AUTOCHECKBOX, 8, 28, 80, 10),
              Ctl("Static", "Preset Name (16 characters)", -1, SS_LEFT, 8, 46, 120, 8),
              Ctl("Edit", "", kName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 8, 56, 105, 14),
              Ctl("Button", "Enable full Wave support for legacy (MME) software. (Less efficient)", -1,
                  WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE, 8, 80, 183, 18)});
  // The three radio buttons need consecutive ids from kModeFirst, with WS_GROUP on the first only:
  // the exchange finds the group's start by that style and counts from there.
  t.dialogs[kDevicePage] =
      Dialog("", WS_CHILD | DS_CONTROL, 200, 170,
             {Ctl("Static", "-inf  -12     -6                 0", -1, SS_LEFT, 8, 4, 110, 8),
              Ctl("msctls_trackbar32", "", kDim, WS_TABSTOP | TBS_AUTOTICKS, 5, 14, 110, 20),
              Ctl("Static", "Talkback Outputs", -1, SS_LEFT, 8, 38, 80, 8),
              Ctl("SysTreeView32", "", kOutputs, WS_TABSTOP | WS_BORDER | TVS_CHECKBOXES, 8, 48, 100, 60),
              Ctl("ListBox", "", kSources, WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 116, 48, 76, 60),
              Ctl("Button", "Mono", kModeFirst, WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 8, 116, 50, 10),
              Ctl("Button", "Stereo", kModeFirst + 1, BS_AUTORADIOBUTTON, 8, 128, 50, 10),
              Ctl("Button", "Surround", kModeFirst + 2, BS_AUTORADIOBUTTON, 8, 140, 50, 10)});
  t.bitmaps[kBarBitmap] = Bar();
  zelq::RegisterResources(t, module);
}

// ---------------------------------------------------------------- pages

void GeneralPage::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kRates, rates);
  DDX_CBIndex(dx, kRates, rate);
  DDX_Check(dx, kPedal, pedal);
  DDX_Text(dx, kName, name);
  // The length check applies to the field exchanged just before it, so keep the two lines
  // together. A name of 17 characters makes UpdateData(TRUE) fail.
  DDV_MaxChars(dx, name, 16);
}

BOOL GeneralPage::OnInitDialog() {
  // The list first, so the exchange can select in it.
  HWND list = ::GetDlgItem(m_hWnd, kRates);
  // Uses the raw handle because rates is attached only by the exchange inside the base call below.
  // The list is not sorted, so a rate of 1 selects 48000.
  for (const char* r : {"44100", "48000", "96000"}) ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  return CDialog::OnInitDialog();
}

// Windows sends CBN_SELCHANGE for the user's choice and not for a selection set by code, so the
// first exchange is not counted.
BOOL GeneralPage::OnCmdMsg(UINT id, UINT code) {
  if (id == kRates && code == CBN_SELCHANGE) {
    ++rateChanges;
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}

// The page's parent is the tab control and the tab's parent is the main dialog, hence two steps
// up. The bare IDOK has notification code 0, which equals BN_CLICKED, so DemoDialog::OnCmdMsg
// treats it as its own OK button.
void GeneralPage::OnOK() { GetParent()->GetParent()->SendMessage(WM_COMMAND, IDOK); }
void GeneralPage::OnCancel() { GetParent()->GetParent()->SendMessage(WM_COMMAND, IDCANCEL); }

void DevicePage::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kDim, dim);
  DDX_Control(dx, kOutputs, outputs);
  DDX_Control(dx, kSources, sources);
  DDX_Slider(dx, kDim, dimPosition);
  // The value is the index within the group: 0 for Mono, 1 for Stereo, 2 for Surround.
  DDX_Radio(dx, kModeFirst, mode);
  DDX_LBIndex(dx, kSources, source);
}

BOOL DevicePage::OnInitDialog() {
  // Range and items first, so the exchange can set positions and selections in them.
  HWND slider = ::GetDlgItem(m_hWnd, kDim);
  ::SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELONG(1, 128));
  ::SendMessageA(slider, TBM_SETTICFREQ, 12, 0);
  HWND list = ::GetDlgItem(m_hWnd, kSources);
  for (const char* s : {"Analog 1-2", "ADAT 1-8", "S/PDIF"})
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The base call runs the exchange that attaches outputs. The tree items are therefore added
  // after it, unlike the slider range and the list items above.
  CDialog::OnInitDialog();
  for (const char* name : {"Main Out 1-2", "Phones", "Line 3-4"}) outputItems.push_back(outputs.InsertItem(name));
  // Index 1 is the second name inserted, so Phones starts checked.
  outputs.SetCheck(outputItems[1]);
  return TRUE;
}

void DevicePage::OnOK() { GetParent()->GetParent()->SendMessage(WM_COMMAND, IDOK); }
void DevicePage::OnCancel() { GetParent()->GetParent()->SendMessage(WM_COMMAND, IDCANCEL); }

// ---------------------------------------------------------------- main dialog

void DemoDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, kTab, tab);
  DDX_Control(dx, kProgress, progress);
  DDX_Text(dx, kStatus, status);
}

BOOL DemoDialog::OnInitDialog() {
  // Attaches tab and progress first: the pages below are created as children of the tab.
  CDialog::OnInitDialog();
  general.Create(kGeneralPage, &tab);
  device.Create(kDevicePage, &tab);
  RECT area;
  tab.GetClientRect(&area);
  // With FALSE the rectangle shrinks from the whole tab control to the area inside it. It is
  // relative to the tab, which suits the pages because the tab is their parent.
  tab.AdjustRect(FALSE, &area);
  for (CDialog* page : {static_cast<CDialog*>(&general), static_cast<CDialog*>(&device)})
    page->MoveWindow(area.left, area.top, area.right - area.left, area.bottom - area.top);
  // The positions must match the indexes ShowPage tests: 0 for general, 1 for device.
  tab.InsertItem(TCIF_TEXT | TCIF_PARAM, 0, "General", 0, reinterpret_cast<LPARAM>(&general));
  tab.InsertItem(TCIF_TEXT | TCIF_PARAM, 1, "Device", 0, reinterpret_cast<LPARAM>(&device));
  progress.SetRange32(0, 100);
  progress.SetPos(40);
  ShowPage(0);
  return TRUE;
}

// Selecting a tab from code sends no TCN_SELCHANGE, so this neither calls itself through OnNotify
// nor raises userTabChanges. An index other than 0 or 1 hides both pages.
void DemoDialog::ShowPage(int index) {
  tab.SetCurSel(index);
  general.ShowWindow(index == 0 ? SW_SHOW : SW_HIDE);
  device.ShowWindow(index == 1 ? SW_SHOW : SW_HIDE);
}

BOOL DemoDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header->idFrom == kTab && header->code == TCN_SELCHANGE) {
    ++userTabChanges;
    // The notification arrives after the switch, so GetCurSel already gives the new tab.
    ShowPage(tab.GetCurSel());
    *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

// Writes no file: it keeps the chosen path and shows the file name in the status line. Cancelling
// the chooser leaves both as they were.
void DemoDialog::SaveAs() {
  CFileDialog chooser(FALSE, "dvf", nullptr, OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_OVERWRITEPROMPT,
                      "ZELQ Dorvel files FW (*.dvf)|*.dvf||", this);
  if (chooser.DoModal() != IDOK) return;
  savedPath = chooser.GetPathName();
  status = ("Saved " + std::string(chooser.GetFileName())).c_str();
  // FALSE copies members to controls, which puts the new status on screen.
  UpdateData(FALSE);
}

BOOL DemoDialog::OnCmdMsg(UINT id, UINT code) {
  if (id == kSaveAs && code == BN_CLICKED) {
    SaveAs();
    return TRUE;
  }
  // General is checked first, and if it fails device is not read. Returning TRUE then ends the
  // command here, so the dialog stays open. When both pass, control falls through to the base
  // class, which handles OK.
  if (id == IDOK && code == BN_CLICKED) {
    // Every page's data must pass before the dialog ends.
    if (!general.UpdateData(TRUE) || !device.UpdateData(TRUE)) return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}

}  // namespace controlsdemo
