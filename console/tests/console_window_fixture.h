// The console window over the stand-in bus driver's engine, run modally with
// a script of steps, one per heartbeat; its preset and file dialogs are
// recorded instead of shown.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleDialogs.h"
#include "ConsoleResources.h"
#include "DorvelConsole.h"
#include "DorvelDlg.h"
#include "console_engine_fixture.h"

namespace ctest {

// The preset and file dialogs, recorded instead of shown.
class RecordedDialogs : public ConsoleDialogs {
 public:
  explicit RecordedDialogs(Log* log) : log_(log) {}
  void RunLoadPreset(FWMediator&) override { log_->push_back("load preset"); }
  void RunSavePreset(FWMediator&) override { log_->push_back("save preset"); }
  void WithSettingsFile(bool load, const std::function<void(CStream&)>&) override {
    log_->push_back(load ? "load file" : "save file");
  }

 private:
  Log* log_;
};

class WindowTest : public EngineTest {
 protected:
  static constexpr uint32_t kHangGuardMs = 100'000;

  void SetUp() override {
    EngineTest::SetUp();
    zelq::ResourceTables tables;
    AddConsoleResources(tables);
    zelq::RegisterResources(tables);
    DorvelDlg::RegisterWindowClass();
    DorvelConsole::ClearPendingForTest();
  }
  void TearDown() override {
    DorvelConsole::ClearPendingForTest();
    EngineTest::TearDown();
  }

  // Runs the window; each step runs at one idle moment, one heartbeat after
  // the last, and a step answering false stays for the next moment. After
  // the last step the window closes.
  using Step = std::function<bool(DorvelDlg&)>;
  INT_PTR Run(DorvelDlg& dlg, std::vector<Step> steps) {
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) {
        boxes.push_back(m.text);
        return ui::Reply::Answer(IDOK);
      }
      return ui::Reply::Run();
    });
    // The steps bound the heartbeats; the time only guards against a hang,
    // and a loaded machine running sanitised code needs many seconds.
    ui::Limits limits;
    limits.maxMilliseconds = kHangGuardMs;
    session.SetLimits(limits);
    size_t next = 0;
    int guard = 0;
    session.OnIdle([&] {
      if (++guard > 5000) return false;
      zelq::AdvanceTickCount(MainDeviceDlg::kHeartbeatMs);
      if (next < steps.size()) {
        if (steps[next](dlg)) ++next;
        return true;
      }
      if (dlg.m_hWnd && ::IsWindow(dlg.m_hWnd)) dlg.PostMessage(WM_CLOSE);
      return next++ == steps.size();
    });
    AfxGetApp();
    return dlg.DoModal();
  }

  static Step Do(std::function<void(DorvelDlg&)> act) {
    return [act](DorvelDlg& d) {
      act(d);
      return true;
    };
  }
  static Step Tick() {
    return [](DorvelDlg&) { return true; };
  }

  static int ClientWidth(DorvelDlg& d) {
    CRect c;
    d.GetClientRect(&c);
    return c.Width();
  }

  Log dialogsLog;
  std::vector<std::string> boxes;

  std::unique_ptr<ConsoleDialogs> Dialogs() { return std::make_unique<RecordedDialogs>(&dialogsLog); }
};

}  // namespace ctest
