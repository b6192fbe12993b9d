// The standard controls in a dialog: what each tells its parent when the
// user acts, and what it keeps quiet about when the program changes it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "zelq/resources.h"

namespace {

namespace automation = zelq::automation;

// Fills the item by field name, so each row in SetUp stays on one line whatever order DialogItem
// declares its members in.
zelq::DialogItem Ctl(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  zelq::DialogItem item;
  item.className = cls;
  item.text = text;
  item.id = id;
  item.style = style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  return item;
}

struct Heard {
  UINT message;
  int id;
  UINT code;
};

// Global because a dialog procedure is a plain function and cannot capture the fixture. Entries
// stand in order of arrival, and tests clear the list just before the act they look at.
std::vector<Heard> g_heard;
// Read inside the parent's handler, to see the control's state at that moment.
std::function<void(const Heard&)> g_onHeard;

// Answers TRUE for what it records and FALSE for the rest, which leaves those messages to the
// dialog's default handling. An entry is stored before the hook runs, so it stands even if the
// hook destroys the control that sent it.
INT_PTR CALLBACK Parent(HWND, UINT m, WPARAM wp, LPARAM lp) {
  Heard h{m, 0, 0};
  if (m == WM_COMMAND) {
    h.id = LOWORD(wp);
    h.code = HIWORD(wp);
  } else if (m == WM_NOTIFY) {
    auto* n = reinterpret_cast<NMHDR*>(lp);
    h.id = static_cast<int>(n->idFrom);
    h.code = n->code;
  } else if (m == WM_HSCROLL || m == WM_VSCROLL) {
    // Scroll messages carry no id, just the control's window in lp, so the id is looked up from
    // it. A thumb position in the high word of wp is dropped; tests ask the control for its
    // position instead.
    h.id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
    h.code = LOWORD(wp);
  } else {
    return FALSE;
  }
  g_heard.push_back(h);
  if (g_onHeard) g_onHeard(h);
  return TRUE;
}

// Ids run without gaps from 100, which puts the radio buttons at 101 to 103. CheckRadioButton
// takes a first and a last id, so another control's id must not come between them.
enum : int {
  kCheck = 100,
  kRadio1,
  kRadio2,
  kRadio3,
  kPush,
  kEdit,
  kCombo,
  kList,
  kSlider,
  kTree,
  kTab,
  kStatic,
  kProgress,
};

// Each test gets a fresh dialog and an empty list. The automation calls act as the user and Send
// acts as the program, and CodesFrom then shows which of these acts the parent was told about.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    g_heard.clear();
    g_onHeard = nullptr;
    zelq::DialogTemplate t;
    t.caption = "Controls";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.x = t.y = 10;
    t.cx = 300;
    t.cy = 240;
    // The styles decide what the tests may expect. WS_GROUP on One opens the radio group and
    // WS_GROUP on Push closes it; LBS_NOTIFY and SS_NOTIFY make the list box and the label speak
    // to the parent.
    t.items = {
        Ctl("Button", "Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 5, 60, 10),
        Ctl("Button", "One", kRadio1, WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 5, 20, 40, 10),
        Ctl("Button", "Two", kRadio2, WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 32, 40, 10),
        Ctl("Button", "Three", kRadio3, WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 44, 40, 10),
        Ctl("Button", "Push", kPush, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 5, 60, 50, 14),
        Ctl("Edit", "", kEdit, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 5, 100, 14),
        Ctl("ComboBox", "", kCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 70, 25, 100, 80),
        Ctl("ListBox", "", kList, WS_VISIBLE | WS_BORDER | LBS_NOTIFY, 180, 5, 100, 60),
        Ctl("msctls_trackbar32", "", kSlider, WS_VISIBLE | TBS_AUTOTICKS, 70, 45, 100, 20),
        Ctl("SysTreeView32", "", kTree, WS_VISIBLE | WS_BORDER | TVS_CHECKBOXES, 5, 80, 120, 60),
        Ctl("SysTabControl32", "", kTab, WS_VISIBLE, 130, 80, 160, 100),
        Ctl("Static", "Label", kStatic, WS_VISIBLE | SS_NOTIFY, 5, 150, 60, 10),
        Ctl("msctls_progress32", "", kProgress, WS_VISIBLE, 5, 165, 100, 10),
    };
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, Parent, 0);
    ASSERT_TRUE(dialog_);
    automation::Pump();
    g_heard.clear();
  }
  void TearDown() override {
    // Dropped before the window goes, because destroying it can send notifications and the hook
    // may refer to locals of a test body that has already returned. IsWindow also covers a SetUp
    // that failed before there was a dialog.
    g_onHeard = nullptr;
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
  }

  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  LRESULT Send(int id, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendDlgItemMessageA(dialog_, id, m, wp, lp); }
  // The codes the parent heard from one control.
  std::vector<UINT> CodesFrom(int id) const {
    // Keeps the order of arrival, so comparing the whole vector checks which codes came, how many
    // and in what order; one notification too many fails as surely as a missing one.
    std::vector<UINT> out;
    for (const Heard& h : g_heard)
      if (h.id == id) out.push_back(h.code);
    return out;
  }
  void ClickAt(int id, POINT p) {
    automation::Click(Item(id), p);
    automation::Pump();
  }
  void ClickCentre(int id) {
    RECT r;
    GetClientRect(Item(id), &r);
    ClickAt(id, {r.right / 2, r.bottom / 2});
  }
  void Key(int id, UINT vk, UINT modifiers = 0) {
    // The focus moves first and the list is cleared after it, so focus notifications do not mix
    // with those of the key. Whatever was heard before the call is thrown away too.
    SetFocus(Item(id));
    automation::Pump();
    g_heard.clear();
    automation::KeyPress(vk, modifiers);
    automation::Pump();
  }

  HWND dialog_ = nullptr;
};

TEST_F(ControlsTest, AutoCheckBoxTogglesBeforeTellingTheParent) {
  // 99 is none of the BST_ states, so if the hook does not run, the comparison with BST_CHECKED
  // fails instead of passing by chance.
  UINT stateWhenHeard = 99;
  g_onHeard = [&](const Heard& h) {
    if (h.id == kCheck) stateWhenHeard = static_cast<UINT>(Send(kCheck, BM_GETCHECK));
  };
  ClickCentre(kCheck);
  EXPECT_EQ(CodesFrom(kCheck), std::vector<UINT>{BN_CLICKED});
  EXPECT_EQ(stateWhenHeard, static_cast<UINT>(BST_CHECKED));
  ClickCentre(kCheck);
  EXPECT_EQ(Send(kCheck, BM_GETCHECK), BST_UNCHECKED);

  g_heard.clear();
  Send(kCheck, BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCheck), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(CodesFrom(kCheck).empty()) << "setting by code does not notify";

  Key(kCheck, VK_SPACE);
  EXPECT_EQ(CodesFrom(kCheck), std::vector<UINT>{BN_CLICKED});
  EXPECT_EQ(Send(kCheck, BM_GETCHECK), BST_UNCHECKED);

  EnableWindow(Item(kCheck), FALSE);
  g_heard.clear();
  // Sent straight to the button, past the routing that keeps mouse and keyboard input from
  // disabled windows, so the refusal seen here is the button's own.
  Send(kCheck, BM_CLICK);
  EXPECT_TRUE(CodesFrom(kCheck).empty()) << "a disabled button does nothing";
}

TEST_F(ControlsTest, AutoRadioButtonsKeepOneOfTheirGroupChecked) {
  ClickCentre(kRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio2), static_cast<UINT>(BST_CHECKED));
  Send(kRadio3, BM_CLICK);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio2), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio3), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(CodesFrom(kRadio3), std::vector<UINT>{BN_CLICKED});
  // Arrows move within the group and choose.
  Key(kRadio3, VK_UP);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio2), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(GetFocus(), Item(kRadio2));
  CheckRadioButton(dialog_, kRadio1, kRadio3, kRadio1);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio1), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kRadio2), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(ControlsTest, PushButtonClicksOnlyWhenReleasedOverIt) {
  RECT r;
  GetClientRect(Item(kPush), &r);
  // The press makes the button capture the mouse, so it still deals with a release 30 pixels
  // beyond its right edge. The full click afterwards shows that the silence came from where the
  // release fell.
  automation::MouseDown(Item(kPush), {5, 5});
  automation::MouseMove(Item(kPush), {r.right + 30, 5});
  automation::MouseUp(Item(kPush), {r.right + 30, 5});
  automation::Pump();
  EXPECT_TRUE(CodesFrom(kPush).empty()) << "released outside";
  ClickCentre(kPush);
  EXPECT_EQ(CodesFrom(kPush), std::vector<UINT>{BN_CLICKED});
  EXPECT_EQ(Send(kPush, WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON, DLGC_UNDEFPUSHBUTTON);
}

TEST_F(ControlsTest, EditTypesWithinItsLimitAndTellsEachChange) {
  Send(kEdit, EM_LIMITTEXT, 5);
  SetFocus(Item(kEdit));
  automation::Pump();
  g_heard.clear();
  automation::Type("abcdefg");
  automation::Pump();
  char text[32];
  GetDlgItemTextA(dialog_, kEdit, text, sizeof text);
  EXPECT_STREQ(text, "abcde");
  std::vector<UINT> codes = CodesFrom(kEdit);
  // Counted rather than compared whole, since other codes such as EN_UPDATE may come in between.
  // Of seven letters typed against a limit of five, "abcde" gives five changes, and "f" and "g"
  // give the two refusals.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(EN_CHANGE)), 5);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(EN_MAXTEXT)), 2);

  // Select all, then typing replaces the selection.
  Send(kEdit, EM_SETSEL, 0, -1);
  DWORD start = 0, end = 0;
  Send(kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
  // Step by step: "X" replaces the selection; Left puts the caret before it, where Backspace does
  // nothing; End, Ctrl+A and Delete empty the field; "yz" is typed, Shift+Left selects "z" and
  // Backspace takes it away, leaving "y".
  automation::Type("X");
  automation::KeyPress(VK_LEFT);
  automation::KeyPress(VK_BACK);  // at the start: nothing to erase
  automation::KeyPress(VK_END);
  automation::KeyPress('A', automation::kControl);
  automation::KeyPress(VK_DELETE);
  automation::Type("yz");
  automation::KeyPress(VK_LEFT, automation::kShift);
  automation::KeyPress(VK_BACK);
  automation::Pump();
  GetDlgItemTextA(dialog_, kEdit, text, sizeof text);
  EXPECT_STREQ(text, "y");

  // The program's text is not held to the limit, and tells the change too.
  g_heard.clear();
  SetDlgItemTextA(dialog_, kEdit, "longer than five");
  EXPECT_EQ(GetWindowTextLengthA(Item(kEdit)), 16);
  EXPECT_EQ(CodesFrom(kEdit), (std::vector<UINT>{EN_UPDATE, EN_CHANGE}));
  EXPECT_EQ(Send(kEdit, EM_GETLIMITTEXT), 5);
  Send(kEdit, EM_SETREADONLY, TRUE);
  SetFocus(Item(kEdit));
  g_heard.clear();
  automation::Type("q");
  automation::Pump();
  EXPECT_TRUE(CodesFrom(kEdit).empty()) << "read-only";
}

TEST_F(ControlsTest, DropDownListSelectionsByCodeAndByTheUser) {
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR) << "nothing selected at first";
  // The style has no CBS_SORT, so strings keep the order they are added in and each call returns
  // the new index.
  EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("44100")), 0);
  EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("48000")), 1);
  EXPECT_EQ(Send(kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("96000")), 2);
  Send(kCombo, CB_SETITEMDATA, 1, 4800);
  EXPECT_EQ(Send(kCombo, CB_GETITEMDATA, 1), 4800);
  EXPECT_EQ(Send(kCombo, CB_GETITEMDATA, 7), CB_ERR);
  EXPECT_EQ(Send(kCombo, CB_SETCURSEL, 1), 1);
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 1);
  EXPECT_TRUE(CodesFrom(kCombo).empty()) << "CB_SETCURSEL does not notify";
  char text[16];
  GetWindowTextA(Item(kCombo), text, sizeof text);
  EXPECT_STREQ(text, "48000");
  EXPECT_EQ(Send(kCombo, CB_SETCURSEL, 9), CB_ERR);
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 1) << "a bad index changes nothing";

  // From index 1 the first Down reaches 2, the last of three items; the second has nowhere to go
  // and must not report a change.
  Key(kCombo, VK_DOWN);
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 2);
  EXPECT_EQ(CodesFrom(kCombo), std::vector<UINT>{CBN_SELCHANGE});
  Key(kCombo, VK_DOWN);
  EXPECT_TRUE(CodesFrom(kCombo).empty()) << "already at the last item";

  // Drop the list with a click and choose the first item in it.
  g_heard.clear();
  ClickCentre(kCombo);
  ASSERT_TRUE(Send(kCombo, CB_GETDROPPEDSTATE));
  RECT dropped;
  Send(kCombo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  // The dropped rectangle is in screen coordinates, hence no window is named for the click. The
  // offset has to land in the first row, since index 0 is expected below.
  automation::Click(nullptr, {dropped.left + 10, dropped.top + 5});
  automation::Pump();
  EXPECT_FALSE(Send(kCombo, CB_GETDROPPEDSTATE));
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), 0);
  std::vector<UINT> codes = CodesFrom(kCombo);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), static_cast<UINT>(CBN_DROPDOWN));
  EXPECT_EQ(codes.back(), static_cast<UINT>(CBN_SELCHANGE));

  Send(kCombo, CB_RESETCONTENT);
  EXPECT_EQ(Send(kCombo, CB_GETCOUNT), 0);
  EXPECT_EQ(Send(kCombo, CB_GETCURSEL), CB_ERR);
}

TEST_F(ControlsTest, ListBoxNotifiesOnlyTheUsersChoice) {
  for (const char* s : {"alpha", "beta", "gamma"}) Send(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  Send(kList, LB_SETCURSEL, 2);
  EXPECT_TRUE(CodesFrom(kList).empty());
  // A start of -1 searches from the top. The whole string must match but its case need not, so
  // "BETA" finds "beta" at index 1.
  EXPECT_EQ(Send(kList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BETA")), 1);
  Key(kList, VK_HOME);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 0);
  EXPECT_EQ(CodesFrom(kList), std::vector<UINT>{LBN_SELCHANGE});
  RECT item;
  Send(kList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  g_heard.clear();
  ClickAt(kList, {item.left + 3, item.top + 2});
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 1);
  EXPECT_EQ(CodesFrom(kList), std::vector<UINT>{LBN_SELCHANGE});
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 1), 2);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR) << "the selected item went";
}

TEST_F(ControlsTest, FocusChangesAreToldAsEachControlTellsThem) {
  struct Case {
    int id;
    std::vector<UINT> codes;  // on gaining, then on losing the focus
  } cases[] = {
      {kEdit, {EN_SETFOCUS, EN_KILLFOCUS}},
      {kCombo, {CBN_SETFOCUS, CBN_KILLFOCUS}},
      {kList, {LBN_SETFOCUS, LBN_KILLFOCUS}},  // LBS_NOTIFY
      {kTree, {static_cast<UINT>(NM_SETFOCUS), static_cast<UINT>(NM_KILLFOCUS)}},
      {kPush, {}},  // a button without BS_NOTIFY keeps quiet
      {kTab, {}},
  };
  // The slider is the resting place: the focus comes from there and goes back there, so each
  // control gains and loses it once. What the slider itself reports is left out by CodesFrom, and
  // an empty list in the table demands silence.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SetFocus(Item(kSlider));
    automation::Pump();
    g_heard.clear();
    SetFocus(Item(c.id));
    automation::Pump();
    EXPECT_EQ(GetFocus(), Item(c.id));
    SetFocus(Item(kSlider));
    automation::Pump();
    EXPECT_EQ(CodesFrom(c.id), c.codes);
  }

  // A parent that ends the control when it hears of the lost focus.
  SetFocus(Item(kEdit));
  automation::Pump();
  g_heard.clear();
  // The edit control is destroyed in the middle of its own loss of focus and must finish that
  // without its window. A single EN_KILLFOCUS is expected, so the destruction may not bring a
  // second one.
  g_onHeard = [&](const Heard& h) {
    if (h.id == kEdit && h.code == EN_KILLFOCUS) DestroyWindow(Item(kEdit));
  };
  SetFocus(Item(kSlider));
  automation::Pump();
  EXPECT_EQ(CodesFrom(kEdit), std::vector<UINT>{EN_KILLFOCUS});
  EXPECT_EQ(Item(kEdit), nullptr);
}

TEST_F(ControlsTest, TrackbarClampsAndReportsTheUsersMoves) {
  Send(kSlider, TBM_SETRANGE, TRUE, MAKELONG(1, 128));
  Send(kSlider, TBM_SETTICFREQ, 12);
  // Ten steps of 12 lead from 1 to 121, which makes eleven ticks; the end of the range, 128, is
  // not on a step and adds the twelfth.
  EXPECT_EQ(Send(kSlider, TBM_GETNUMTICS), 12) << "1, 13, 25, ... 121 and 128";
  Send(kSlider, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(Send(kSlider, TBM_GETPOS), 128);
  Send(kSlider, TBM_SETPOS, TRUE, -3);
  EXPECT_EQ(Send(kSlider, TBM_GETPOS), 1);
  EXPECT_TRUE(CodesFrom(kSlider).empty()) << "positions set by code do not notify";
  Send(kSlider, TBM_SETPOS, TRUE, 64);
  Send(kSlider, TBM_SETRANGEMAX, TRUE, 50);
  EXPECT_EQ(Send(kSlider, TBM_GETPOS), 50) << "a narrower range clamps the position";

  // From 50 one line to the left gives 49; TB_LINEUP is the move towards the minimum. End then
  // goes back to the maximum, 50, which leaves the drag below room to move left.
  Key(kSlider, VK_LEFT);
  EXPECT_EQ(Send(kSlider, TBM_GETPOS), 49);
  EXPECT_EQ(CodesFrom(kSlider), (std::vector<UINT>{TB_LINEUP, TB_ENDTRACK}));
  Key(kSlider, VK_END);
  EXPECT_EQ(Send(kSlider, TBM_GETPOS), 50);

  RECT thumb;
  Send(kSlider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  g_heard.clear();
  automation::MouseDown(Item(kSlider), grip);
  automation::MouseMove(Item(kSlider), {grip.x - 40, grip.y});
  automation::MouseUp(Item(kSlider), {grip.x - 40, grip.y});
  automation::Pump();
  LRESULT dragged = Send(kSlider, TBM_GETPOS);
  EXPECT_LT(dragged, 50);
  std::vector<UINT> codes = CodesFrom(kSlider);
  // Fatal because of the index size() - 2 below. The number of TB_THUMBTRACK codes is left open;
  // what is pinned is that tracking comes first and that the final position and the end close the
  // run.
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], static_cast<UINT>(TB_THUMBTRACK));
  EXPECT_EQ(codes[codes.size() - 2], static_cast<UINT>(TB_THUMBPOSITION));
  EXPECT_EQ(codes.back(), static_cast<UINT>(TB_ENDTRACK));
}

TEST_F(ControlsTest, TreeCheckBoxesInsertAtTheRootsEndAndToggle) {
  HWND tree = Item(kTree);
  std::vector<HTREEITEM> items;
  for (const char* name : {"Main Out", "Phones", "Line 3"}) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<LPSTR>(name);
    items.push_back(TreeView_InsertItem(tree, &ins));
    ASSERT_TRUE(items.back());
  }
  EXPECT_EQ(Send(kTree, TVM_GETCOUNT), 3);
  HTREEITEM walk = TreeView_GetNextItem(tree, nullptr, TVGN_ROOT);
  for (HTREEITEM expected : items) {
    EXPECT_EQ(walk, expected) << "in insertion order";
    walk = TreeView_GetNextItem(tree, walk, TVGN_NEXT);
  }
  // The check state is 0 for an empty box and 1 for a ticked one; -1, seen at the end of this
  // test, means that no box was found.
  EXPECT_EQ(TreeView_GetCheckState(tree, items[1]), 0);
  TreeView_SetCheckState(tree, items[1], TRUE);
  EXPECT_EQ(TreeView_GetCheckState(tree, items[1]), 1);
  EXPECT_TRUE(CodesFrom(kTree).empty());

  // Clicking a box: the parent hears NM_CLICK, then the box changes.
  int checkWhenHeard = -5;
  // The variable starts at -5, which is no check state, so the 0 expected later proves both that
  // NM_CLICK came and that the box was still empty at that moment.
  g_onHeard = [&](const Heard& h) {
    if (h.id == kTree && h.code == NM_CLICK) checkWhenHeard = TreeView_GetCheckState(tree, items[0]);
  };
  // The item goes in where the rectangle comes out.
  RECT row;
  std::memcpy(&row, &items[0], sizeof items[0]);
  // FALSE asks for the whole row, which includes the check box; the rectangle of the text alone
  // would begin past it.
  ASSERT_TRUE(Send(kTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
  TVHITTESTINFO hit{};
  // Tries the row pixel by pixel until the hit test names the box, so nothing depends on the
  // indent or the size of the box. Moving x on leaves hit.pt alone, so it still holds the point
  // that was found.
  for (int x = row.left; x < row.right && hit.flags != TVHT_ONITEMSTATEICON; ++x) {
    hit.pt = {x, (row.top + row.bottom) / 2};
    Send(kTree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  }
  ASSERT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMSTATEICON));
  ClickAt(kTree, hit.pt);
  EXPECT_EQ(checkWhenHeard, 0);
  EXPECT_EQ(TreeView_GetCheckState(tree, items[0]), 1);

  // Selecting by code tells the parent, with the action unknown.
  g_heard.clear();
  EXPECT_TRUE(TreeView_SelectItem(tree, items[2]));
  EXPECT_EQ(TreeView_GetSelection(tree), items[2]);
  EXPECT_EQ(CodesFrom(kTree), (std::vector<UINT>{TVN_SELCHANGINGA, TVN_SELCHANGEDA}));
  Key(kTree, VK_SPACE);
  EXPECT_EQ(TreeView_GetCheckState(tree, items[2]), 1) << "Space checks the selected item";

  EXPECT_TRUE(TreeView_DeleteAllItems(tree));
  EXPECT_EQ(Send(kTree, TVM_GETCOUNT), 0);
  EXPECT_EQ(TreeView_GetCheckState(tree, items[0]), -1) << "a stale item finds nothing";
}

TEST_F(ControlsTest, TabChangesNotifyOnlyWhenTheUserMakesThem) {
  HWND tab = Item(kTab);
  const char* names[] = {"General", "Device A", "Device B"};
  for (int i = 0; i < 3; ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPSTR>(names[i]);
    item.lParam = 1000 + i;
    EXPECT_EQ(TabCtrl_InsertItem(tab, i, &item), i);
  }
  // The first tab inserted becomes the current one without being chosen. TabCtrl_SetCurSel returns
  // the tab it replaces, so going to 2 gives back 0.
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 0);
  EXPECT_EQ(TabCtrl_SetCurSel(tab, 2), 0);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 2);
  EXPECT_TRUE(CodesFrom(kTab).empty()) << "TCM_SETCURSEL does not notify";
  TCITEMA read{};
  read.mask = TCIF_PARAM;
  ASSERT_TRUE(Send(kTab, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.lParam, 1001);

  RECT r;
  ASSERT_TRUE(Send(kTab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  ClickAt(kTab, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  EXPECT_EQ(CodesFrom(kTab), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, NM_CLICK}));

  // The parent may keep the tab.
  g_onHeard = [&](const Heard& h) {
    // A dialog procedure's return value just says that the message was handled, so the answer
    // itself goes through DWLP_MSGRESULT. TRUE there refuses the change: the key is heard and the
    // question asked, but no TCN_SELCHANGE follows.
    if (h.id == kTab && h.code == TCN_SELCHANGING) SetWindowLongPtrA(dialog_, DWLP_MSGRESULT, TRUE);
  };
  Key(kTab, VK_RIGHT);
  EXPECT_EQ(TabCtrl_GetCurSel(tab), 1);
  EXPECT_EQ(CodesFrom(kTab), (std::vector<UINT>{TCN_KEYDOWN, TCN_SELCHANGING}));
}

TEST_F(ControlsTest, StaticTextAndProgress) {
  SetDlgItemTextA(dialog_, kStatic, "Installing...");
  char text[32];
  EXPECT_EQ(GetDlgItemTextA(dialog_, kStatic, text, sizeof text), 13u);
  EXPECT_STREQ(text, "Installing...");
  ClickCentre(kStatic);
  EXPECT_EQ(CodesFrom(kStatic), std::vector<UINT>{STN_CLICKED});
  // Returns the range it replaces, the default 0 to 100, packed into two words. PBM_SETPOS
  // likewise returns the old position, 0.
  EXPECT_EQ(Send(kProgress, PBM_SETRANGE32, 0, 10), MAKELRESULT(0, 100));
  EXPECT_EQ(Send(kProgress, PBM_SETPOS, 4), 0);
  Send(kProgress, PBM_SETSTEP, 3);
  // One step of 3 from 4 gives 7. Adding 100 would then give 107, which is held at the maximum,
  // 10.
  Send(kProgress, PBM_STEPIT);
  EXPECT_EQ(Send(kProgress, PBM_GETPOS), 7);
  Send(kProgress, PBM_DELTAPOS, 100);
  EXPECT_EQ(Send(kProgress, PBM_GETPOS), 10);
}

}  // namespace
