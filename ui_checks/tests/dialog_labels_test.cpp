// Every dialog template of every program, made headless: each label's text,
// the template's and each the program puts there while it runs, measured
// with the control's own font, fits the box its control draws it in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConsoleResources.h"
#include "HoradialResources.h"
#include "PresetDialogResources.h"
#include "SetupResources.h"
#include "TalkbackResources.h"
#include "harlowin/HarlowinWindow.h"
#include "pastrevo/ProgressDlg.h"
#include "pastrevo/SetupRun.h"
#include "windows.h"
#include "zelq/display.h"
#include "zelq/resources.h"
#include "zelq/text.h"

namespace {

// A text a program sets into a template's label at run time.
struct RunTimeText {
  UINT dialog;
  int control;
  std::string text;
};

struct Program {
  const char* name;
  std::function<zelq::ResourceTables()> tables;
  std::vector<RunTimeText> runTime;
};

std::vector<RunTimeText> QuimbrelRunTimeTexts() {
  std::vector<RunTimeText> out;
  for (const setupres::RunTimeText& t : setupres::kRunTimeTexts) out.push_back({t.dialog, t.control, t.text});
  return out;
}

std::vector<Program> Programs() {
  return {
      {"Tavelorn",
       [] {
         zelq::ResourceTables t;
         AddConsoleResources(t);
         AddTalkbackResources(t);
         AddPresetDialogResources(t);
         return t;
       },
       {}},
      {"Quimbrel", [] { return setupres::SetupResources(); }, QuimbrelRunTimeTexts()},
      {"Horadial", [] { return HoradialResources(); }, {}},
      {"Harlowin", [] { return harlowin::Resources(); }, {}},
      {"Pastrevo",
       [] { return pastrevo::SetupResources(); },
       {{pastrevo::CProgressDlg::IDD, pastrevo::CProgressDlg::kTextId, zelq::Utf8FromUtf16(pastrevo::kInstallingText)},
        {pastrevo::CProgressDlg::IDD, pastrevo::CProgressDlg::kTextId,
         zelq::Utf8FromUtf16(pastrevo::kUninstallingText)}}},
  };
}

// Labels are only on buttons and statics; other controls (and the programs'
// own classes, not registered here) become empty statics of their size.
zelq::DialogTemplate Standalone(zelq::DialogTemplate t) {
  t.className.clear();
  t.style &= ~WS_VISIBLE;
  for (zelq::DialogItem& item : t.items)
    if (item.className != "Button" && item.className != "Static") {
      item.className = "Static";
      item.text.clear();
      item.style = (item.style & WS_VISIBLE) | SS_LEFT;
    }
  return t;
}

INT_PTR CALLBACK Silent(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The box a control lays its label in and how, as the controls draw them;
// false for controls without a text label.
bool LabelBox(HWND control, const std::string& cls, RECT* box, UINT* format) {
  RECT c;
  GetClientRect(control, &c);
  DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if (cls == "Static") {
    switch (style & SS_TYPEMASK) {
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
        *format = DT_WORDBREAK | DT_EXPANDTABS;
        break;
      case SS_LEFTNOWORDWRAP:
      case SS_SIMPLE:
        *format = DT_SINGLELINE | DT_EXPANDTABS;
        break;
      default:
        return false;  // pictures, frames
    }
    if (style & SS_NOPREFIX) *format |= DT_NOPREFIX;
    *box = c;
    return true;
  }
  UINT type = style & BS_TYPEMASK;
  *format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
  switch (type) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
      // Inside the bevel (and the default frame), a pixel more at the sides.
      InflateRect(&c, type == BS_DEFPUSHBUTTON ? -4 : -3, type == BS_DEFPUSHBUTTON ? -3 : -2);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      if (style & BS_PUSHLIKE)
        InflateRect(&c, -3, -2);
      else
        c.left += 13 + 4;  // the box and its gap
      break;
    case BS_GROUPBOX:
      c.left += 10;  // the label sits on the frame, inset
      c.right -= 2;
      break;
    default:
      return false;  // owner-drawn
  }
  *box = c;
  return true;
}

struct Cut {
  std::string where;
  SIZE needed;
  SIZE box;
};

// What the label needs in its box: the extent of a single line, or the
// height of the wrapped lines and the widest of them.
SIZE Needed(HWND control, const std::u16string& text, const RECT& box, UINT format) {
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT calc{0, 0, box.right - box.left, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, format | DT_CALCRECT);
  if (format & DT_WORDBREAK) {
    // A word wider than the box is broken inside: it does not fit either.
    SIZE widest{};
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find_first_of(u" \t\r\n", start);
      if (end == std::u16string::npos) end = text.size();
      RECT word{0, 0, 0, 0};
      std::u16string w = text.substr(start, end - start);
      DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &word,
                (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_CALCRECT);
      widest.cx = std::max<LONG>(widest.cx, word.right);
      start = end + 1;
    }
    calc.right = std::max<LONG>(calc.right, widest.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {calc.right - calc.left, calc.bottom - calc.top};
}

// The labels of one template that do not fit; *runTimeSeen counts the
// program's run-time texts whose control was found.
std::vector<Cut> CutLabels(const Program& program, UINT id, const zelq::DialogTemplate& t, int* runTimeSeen) {
  std::vector<Cut> cuts;
  zelq::DialogTemplate made = Standalone(t);
  // Pages of property sheets and tabs are children: they get a host.
  zelq::DialogTemplate hostTemplate("host", WS_POPUP | WS_CAPTION, 0, 0, 400, 400);
  HWND host = (made.style & WS_CHILD)
                  ? CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &hostTemplate, nullptr, Silent, 0)
                  : nullptr;
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &made, host, Silent, 0);
  if (!dialog) {
    cuts.push_back({std::string(program.name) + " dialog " + std::to_string(id) + " could not be made", {}, {}});
    return cuts;
  }
  for (size_t i = 0; i < made.items.size(); ++i) {
    const zelq::DialogItem& item = made.items[i];
    std::vector<std::string> texts;
    if (!item.text.empty() && item.text[0] != '#') texts.push_back(item.text);  // not a picture's resource
    for (const RunTimeText& r : program.runTime)
      if (r.dialog == id && r.control == item.id) {
        texts.push_back(r.text);
        ++*runTimeSeen;
      }
    if (texts.empty()) continue;
    HWND control = nullptr;
    // Items without an id (-1 or shared) are found by position.
    HWND c = GetWindow(dialog, GW_CHILD);
    for (size_t k = 0; c && k < i; ++k) c = GetWindow(c, GW_HWNDNEXT);
    control = c;
    if (!control) continue;
    RECT box;
    UINT format;
    if (!LabelBox(control, item.className, &box, &format)) continue;
    for (const std::string& label : texts) {
      SIZE need = Needed(control, zelq::Utf16FromUtf8(label), box, format);
      SIZE have{box.right - box.left, box.bottom - box.top};
      if (need.cx > have.cx || need.cy > have.cy)
        cuts.push_back(
            {std::string(program.name) + " dialog " + std::to_string(id) + " \"" + label + "\"", need, have});
    }
  }
  DestroyWindow(dialog);
  if (host) DestroyWindow(host);
  return cuts;
}

TEST(DialogLabelsTest, EveryLabelOfEveryTemplateFitsItsBox) {
  ASSERT_TRUE(zelq::UseHeadlessDisplay());
  int templates = 0, labels = 0;
  for (const Program& program : Programs()) {
    zelq::ResourceTables tables = program.tables();
    int runTimeSeen = 0;
    for (const auto& [id, t] : tables.dialogs) {
      ++templates;
      for (const zelq::DialogItem& item : t.items) labels += !item.text.empty();
      for (const Cut& cut : CutLabels(program, id, t, &runTimeSeen))
        ADD_FAILURE() << cut.where << " needs " << cut.needed.cx << "x" << cut.needed.cy << " in a box of "
                      << cut.box.cx << "x" << cut.box.cy;
    }
    // A run-time text whose label is gone from the template is not measured.
    EXPECT_EQ(runTimeSeen, static_cast<int>(program.runTime.size())) << program.name;
  }
  // The programs' tables were all found: a renamed table would pass silently.
  EXPECT_GE(templates, 8);
  EXPECT_GE(labels, 30);
}

}  // namespace
