// The audio setup program Quimbrel on a road (program_road.h): started in a
// process of its own, its controls found where the window system lays out
// its dialog templates, and driven through the X server.
//
// A test target that includes this links zelq_setup (for the templates) and
// defines QUIMBREL_PATH.
#pragma once
#include <map>

#include "SetupResources.h"
#include "program_road.h"
#include "windows.h"
#include "zelq/display.h"
#include "zelq/resources.h"

namespace road {
namespace {

// Where the window system puts a dialog's controls: the client origin
// within the window's rectangle, and each control's rectangle in client
// coordinates. Made by creating the same templates in this process,
// headless, so the road follows whatever the layout rules are.
struct DialogLayout {
  POINT client{};
  std::map<int, RECT> controls;
  RECT Of(int id) const {
    auto it = controls.find(id);
    return it == controls.end() ? RECT{} : it->second;
  }
};

INT_PTR CALLBACK LayoutProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

DialogLayout LayoutOf(HWND dialog) {
  DialogLayout layout;
  RECT window{};
  GetWindowRect(dialog, &window);
  POINT origin{0, 0};
  ClientToScreen(dialog, &origin);
  layout.client = {origin.x - window.left, origin.y - window.top};
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    layout.controls[GetDlgCtrlID(child)] = {r.left - origin.x, r.top - origin.y, r.right - origin.x,
                                            r.bottom - origin.y};
  }
  return layout;
}

// The main dialog, and a page's offset from the main dialog's client origin
// (pages sit in the tab control's display area).
struct SetupLayout {
  DialogLayout main, general, device, keys;
  POINT page{};
  std::vector<RECT> tabs;  // "General" and the interfaces' tabs, in tab control coordinates
};

// The names of the daemon's interfaces, as their tabs show them.
inline const std::vector<std::string> kInterfaceTabs = {"ZELQ Q20", "ZELQ Q40"};

SetupLayout MeasureSetupDialogs() {
  SetupLayout s;
  zelq::RegisterResources(setupres::SetupResources());
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND main = CreateDialogParamA(instance, MAKEINTRESOURCEA(setupres::kMainDialog), nullptr, LayoutProc, 0);
  if (!main) return s;
  s.main = LayoutOf(main);
  HWND tabs = GetDlgItem(main, setupres::kTabs);
  std::vector<std::string> names = {"General"};
  names.insert(names.end(), kInterfaceTabs.begin(), kInterfaceTabs.end());
  for (size_t i = 0; i < names.size(); ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = names[i].data();
    SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    RECT r{};
    SendMessageA(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    s.tabs.push_back(r);
  }
  RECT area{};
  GetClientRect(tabs, &area);
  SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  RECT tabRect = s.main.Of(setupres::kTabs);
  s.page = {tabRect.left + area.left, tabRect.top + area.top};
  for (auto [id, layout] : {std::pair{setupres::kGeneralDialog, &s.general}, {setupres::kDeviceDialog, &s.device}}) {
    HWND page = CreateDialogParamA(instance, MAKEINTRESOURCEA(id), main, LayoutProc, 0);
    if (page) *layout = LayoutOf(page);
  }
  HWND keys = CreateDialogParamA(instance, MAKEINTRESOURCEA(setupres::kKeySelectorDialog), nullptr, LayoutProc, 0);
  if (keys) {
    s.keys = LayoutOf(keys);
    DestroyWindow(keys);
  }
  DestroyWindow(main);
  return s;
}

Point Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class QuimbrelRoad : public ProgramRoad {
 protected:
  void SetUp() override {
    // This process only measures the dialogs; the programs show on X.
    ASSERT_TRUE(zelq::UseHeadlessDisplay());
    ProgramRoad::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    layout_ = MeasureSetupDialogs();
    ASSERT_FALSE(layout_.main.controls.empty()) << "the setup dialogs could not be laid out here";
  }

  void StopPrograms() override {
    if (setup_ && !setup_->Ended(0)) {
      if (auto w = FindTitled("Quimbrel")) CloseWindow(w->id);
      if (!setup_->Ended(HasFailure() ? 5000 : static_cast<int>(kPatience / std::chrono::milliseconds(1))))
        ADD_FAILURE() << "Quimbrel did not end when its window was closed";
    }
    setup_.reset();
  }

  // Starts Quimbrel and waits until its window is up and painted.
  void StartSetup() {
    setup_ = StartProgram(QUIMBREL_PATH);
    ASSERT_GT(setup_->pid(), 0);
    auto up = AwaitWindow("Quimbrel");
    ASSERT_TRUE(up) << "Quimbrel's window did not come up";
    window_ = up->id;
  }

  TopWindow SetupWindow() {
    auto w = Describe(window_);
    return w ? *w : TopWindow{};
  }

  // A point of the main dialog's control on the screen.
  Point MainControl(int id) {
    TopWindow w = SetupWindow();
    Point c = Centre(layout_.main.Of(id));
    return {w.x + layout_.main.client.x + c.x, w.y + layout_.main.client.y + c.y};
  }
  // A point of a page's control on the screen.
  Point PageControl(const DialogLayout& page, int id) {
    TopWindow w = SetupWindow();
    Point c = Centre(page.Of(id));
    return {w.x + layout_.main.client.x + layout_.page.x + c.x, w.y + layout_.main.client.y + layout_.page.y + c.y};
  }
  Point General(int id) { return PageControl(layout_.general, id); }
  Point Device(int id) { return PageControl(layout_.device, id); }

  // The tab at `index` (0 "General", then the interfaces).
  Point Tab(size_t index) {
    TopWindow w = SetupWindow();
    RECT tabs = layout_.main.Of(setupres::kTabs);
    Point c = index < layout_.tabs.size() ? Centre(layout_.tabs[index]) : Point{};
    return {w.x + layout_.main.client.x + tabs.left + c.x, w.y + layout_.main.client.y + tabs.top + c.y};
  }

  // Chooses the entry `steps` below (negative: above) the current one of a
  // drop-down list: the list drops on a click, the keys move in it, Enter
  // takes the entry.
  void ChooseInCombo(Point combo, int steps) {
    Click(combo);
    ASSERT_TRUE(Await([&] { return !Popups().empty(); })) << "the list did not drop";
    for (int i = 0; i < std::abs(steps); ++i) Key(steps > 0 ? XK_Down : XK_Up);
    Key(XK_Return);
    ASSERT_TRUE(MenusClosed()) << "the list stayed";
  }

  // The Key Selector of a pedal edge: opened with its Set button, given a
  // key with modifiers, closed with OK.
  void SetPedalKey(int setButton, KeySym key, std::vector<KeySym> held) {
    Click(General(setButton));
    auto selector = AwaitWindow("Key Selector", 60);
    ASSERT_TRUE(selector) << "the Key Selector did not come up";
    Key(key, held);
    Point ok = Centre(layout_.keys.Of(IDOK));
    Click({selector->x + layout_.keys.client.x + ok.x, selector->y + layout_.keys.client.y + ok.y});
    ASSERT_TRUE(Await([&] { return !FindTitled("Key Selector"); })) << "the Key Selector stayed";
  }

  // The front panel's word after `name` on the line that starts with
  // `line`, e.g. Word(Panel({"state", "1"}), "rate ", "rate").
  static std::string Word(const std::string& reply, const std::string& line, const std::string& name) {
    std::string l = LineOf(reply, line);
    size_t at = l.find(name + " ");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    return l.substr(at, l.find(' ', at) - at);
  }
  std::string Rate() { return Word(Panel({"state", "1"}), "rate ", "rate"); }
  std::string BufferSize() { return Word(Panel({"state", "1"}), "rate ", "buffer"); }
  std::string Clock() { return Word(Panel({"setup"}), "clock ", "clock"); }

  bool SetupEnded(int timeoutMs) { return !setup_ || setup_->Ended(timeoutMs); }

  SetupLayout layout_;
  Window window_ = 0;
  std::unique_ptr<ChildProcess> setup_;
};

}  // namespace
}  // namespace road
