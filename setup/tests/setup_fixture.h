// The setup program's dialogs over the stand-in bus driver's engine in this
// process: headless windows, the program's resources, message boxes
// recorded and answered, what the driver was sent as "Name field ...".
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApiCommands.h"
#include "DriverSession.h"
#include "SetupResources.h"
#include "qvdacnslDlg.h"
#include "zelq/automation.h"
#include "zelq/display.h"
#include "engine_machine.h"
#include "window_items.h"
#include "zelqbus/command_log.h"

namespace stest {

namespace ui = zelq::automation;
using Log = std::vector<std::string>;

// A model 8 with two options and an optical port, a model 7 with main outs.
inline constexpr char kTwoInterfaces[] =
    "[driver]\n"
    "sample-rates = 44100 48000\n"
    "sample-rate = 48000\n"
    "clock-sources = Internal, S/PDIF\n"
    "buffer-sizes = 8 16 32\n"
    "buffer-size = 16\n"
    "[interface]\n"
    "model = 8\n"
    "id = 0x0001F5A008000001\n"
    "name = Rack\n"
    "firmware = 2.1\n"
    "hardware = v3\n"
    "option = Meter Source: Input, Output\n"
    "option = Word Clock: Off, On\n"
    "[interface]\n"
    "model = 7\n"
    "id = 0x0001F5A007000002\n"
    "name = Desk\n";

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zelq::UseHeadlessDisplay()); }
  void TearDown() override {
    dialog_.reset();
    EndApiSession();
    machine_.Stop();
    zelq::ClearResources();
  }

  // Serves a machine described by the text; registers the resources.
  void StartMachine(const std::string& text = kTwoInterfaces) {
    zelq::RegisterResources(setupres::SetupResources());
    ASSERT_TRUE(machine_.Start(text));
    boxes_ = std::make_unique<ui::Session>([this](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) {
        shown.push_back(m.text);
        return ui::Reply::Answer(IDOK);
      }
      return onDialog ? onDialog(m) : ui::Reply::Run();
    });
    boxes_->OnIdle([this] {
      if (steps.empty()) return false;
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
      return true;
    });
  }

  // The main dialog, modeless, as it is when it opens.
  CqvdacnslDlg& Open() {
    dialog_ = std::make_unique<CqvdacnslDlg>();
    EXPECT_TRUE(dialog_->Create(setupres::kMainDialog));
    ui::Pump();
    Mark();
    return *dialog_;
  }
  CqvdacnslDlg& Dialog() { return *dialog_; }

  template <class Fn>
  auto OnMachine(Fn&& fn) {
    return machine_.With(std::forward<Fn>(fn));
  }
  void SetFault(ApiOpcode opcode, const zelqbus::Fault& fault) { machine_.SetFault(opcode, fault); }
  static zelqbus::Fault Failing(int32_t code) { return zelq::testing::EngineMachine::Failing(code, "zelqcfg.c"); }
  static zelqbus::Fault Answering(uint32_t answer) { return zelq::testing::EngineMachine::Answering(answer); }

  void Mark() { machine_.Mark(); }
  // What was sent since the mark; without the questions when changesOnly.
  Log Sent(bool changesOnly = true) {
    Log out;
    for (const auto& e : machine_.SentSinceMark())
      if (!changesOnly || !zelqbus::IsQuestion(e.opcode)) out.push_back(zelqbus::DescribeCommand(e));
    return out;
  }
  // Whether any command of the opcode was sent since the mark.
  bool SentAny(ApiOpcode opcode) {
    for (const auto& e : machine_.SentSinceMark())
      if (e.opcode == static_cast<uint32_t>(opcode)) return true;
    return false;
  }

  std::vector<std::string> shown;
  std::function<ui::Reply(const ui::Modal&)> onDialog;
  // What the user does next, one step each time a loop would wait.
  std::deque<std::function<void()>> steps;

 private:
  zelq::testing::EngineMachine machine_;
  std::unique_ptr<ui::Session> boxes_;
  std::unique_ptr<CqvdacnslDlg> dialog_;
};

inline std::string Text(HWND window) { return zelq::testing::WindowText(window); }
inline std::string ItemText(CWnd& page, int id) { return Text(::GetDlgItem(page.m_hWnd, id)); }
inline bool Visible(CWnd& page, int id) { return ::IsWindowVisible(::GetDlgItem(page.m_hWnd, id)) != FALSE; }

using zelq::testing::ComboItems;
inline Log ComboItems(CWnd& page, int id) { return ComboItems(::GetDlgItem(page.m_hWnd, id)); }
inline int ComboSelection(CWnd& page, int id) {
  return static_cast<int>(::SendDlgItemMessageA(page.m_hWnd, id, CB_GETCURSEL, 0, 0));
}
// The user picks entry `index` of a combo box: the owner hears CBN_SELCHANGE.
inline void Choose(CWnd& page, int id, int index) {
  HWND combo = ::GetDlgItem(page.m_hWnd, id);
  ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  ::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}
// The user clicks a button or check box.
inline void Press(CWnd& page, int id) { ::SendMessageA(::GetDlgItem(page.m_hWnd, id), BM_CLICK, 0, 0); }

}  // namespace stest
