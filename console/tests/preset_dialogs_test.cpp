// The preset and bus-name dialogs driven headless against the engine.
#include <functional>

#include "CFString.h"
#include "LoadPresetDlg.h"
#include "ModalRenamePrompt.h"
#include "SavePresetDlg.h"
#include "console_engine_fixture.h"

namespace {

using ctest::Log;
namespace ui = zelq::automation;

// Run() blocks in the dialog's own loop, so a test must arrange its input beforehand. Two ways are
// used: a session callback that sees each modal as it opens, and Script, whose steps run when that
// loop goes idle. What the dialog did is then read from the simulated device, the commands sent,
// or the model.
class PresetDialogTest : public ctest::EngineTest {
 protected:
  // The interface keeps two presets, "A" and "B".
  void TwoPresets(const std::u16string& first = u"A") {
    // A failed ASSERT leaves just the lambda, not the test that called TwoPresets.
    OnDevice([&](zelqbus::SimDevice& d) {
      d.Presets() = zelqbus::PresetBank(2, d.Mixer().Running());
      ASSERT_TRUE(d.Presets().Store(0, first, d.Mixer().Running()).ok());
      ASSERT_TRUE(d.Presets().Store(1, u"B", d.Mixer().Running()).ok());
    });
  }
  // Narrows each UTF-16 unit to a char, which is enough for the plain ASCII names used here.
  std::string PresetName(uint32_t preset) {
    return OnDevice([&](zelqbus::SimDevice& d) {
      std::u16string name;
      d.Presets().Name(preset, &name);
      return std::string(name.begin(), name.end());
    });
  }
  // Runs steps, one each time the dialog's loop would wait.
  static void Script(ui::Session& session, std::vector<std::function<void()>> steps) {
    // The count is held by a shared pointer because the handler outlives this call, and copies of
    // it must advance the same count.
    auto next = std::make_shared<size_t>(0);
    session.OnIdle([next, steps = std::move(steps)] {
      if (*next >= steps.size()) return false;
      // The index moves on before the step runs, so a step that makes the loop wait again gets its
      // successor rather than itself.
      steps[(*next)++]();
      return true;
    });
  }
  static void Select(HWND edit) {
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
  }
  // A member, not a test's local: the model keeps the pointer until teardown.
  ModalRenamePrompt prompt;
  // The model hands out a reference that has to be released here, after its text has been copied.
  std::string BusName(int32_t bus) {
    CFString* name = nullptr;
    model->BusName(bus, name);
    std::string text = name ? name->Text() : "";
    CFString::Release(name);
    return text;
  }
};

TEST_F(PresetDialogTest, SaveListsThePresetsAndStoresTheChosenOneUnderTheTypedName) {
  TwoPresets();
  SavePresetDlg dialog(*model);
  Log items;
  std::string shown, afterChoice;
  ui::Session session;
  // The work is split into steps so that the dialog handles the Down key before the name box is
  // read, and the typed letters before OK arrives. The steps hold references to the locals above,
  // which is why those are declared first.
  Script(session, {[&] {
                     HWND list = ::GetDlgItem(dialog.m_hWnd, kIdSavePresetList);
                     items = ctest::ComboItems(list);
                     shown = ctest::WindowText(::GetDlgItem(dialog.m_hWnd, kIdPresetName));
                     ::SetFocus(list);
                     ui::KeyPress(VK_DOWN);
                   },
                   [&] {
                     HWND name = ::GetDlgItem(dialog.m_hWnd, kIdPresetName);
                     afterChoice = ctest::WindowText(name);
                     Select(name);
                     // Seventeen characters, replacing the selected name; the X is the one that
                     // must not get in.
                     ui::Type("Sixteen letters!X");
                   },
                   [&] { dialog.PostMessage(WM_COMMAND, IDOK); }});
  EXPECT_TRUE(dialog.Run());
  EXPECT_EQ(items, (Log{"1 - A", "2 - B"}));
  EXPECT_EQ(shown, "A") << "the name box starts with the first preset's name";
  EXPECT_EQ(afterChoice, "B") << "choosing a preset puts its name in the box";
  // The index counts from 0 while the list shows numbers from 1: entry "2 - B" is preset 1, here
  // and in the command sent.
  EXPECT_EQ(dialog.SelectedIndex(), 1);
  EXPECT_EQ(PresetName(1), "Sixteen letters!") << "a seventeenth character cannot be typed";
  const Log sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SaveDevicePreset 1 Sixteen letters!"), sent.end());
}

TEST_F(PresetDialogTest, LoadListsThePresetsAndRecallsTheChosenOne) {
  TwoPresets();
  LoadPresetDlg dialog(*model);
  Log items;
  ui::Session session;
  Script(session, {[&] {
                     HWND list = ::GetDlgItem(dialog.m_hWnd, kIdLoadPresetList);
                     items = ctest::ComboItems(list);
                     ::SetFocus(list);
                     ui::KeyPress(VK_DOWN);
                   },
                   [&] { dialog.PostMessage(WM_COMMAND, IDOK); }});
  EXPECT_TRUE(dialog.Run());
  EXPECT_EQ(items, (Log{"1 - A", "2 - B"}));
  // The whole log must be this one command, so recalling a preset may not send anything besides
  // it.
  EXPECT_EQ(Sent(), Log{"LoadDevicePreset 1"});
}

TEST_F(PresetDialogTest, CancelOrAnEmptyListSendsNothing) {
  TwoPresets();
  const struct {
    const char* what;
    bool offline;
    UINT button;
    // Builds and runs one dialog and hands back its chosen index. The cancelled rows store 0
    // instead, as the index is checked for the offline rows alone.
    std::function<bool(FWMediator&, int32_t*)> run;
  } cases[] = {
      {"save, offline", true, IDOK,
       [](FWMediator& m, int32_t* index) {
         SavePresetDlg d(m);
         bool saved = d.Run();
         *index = d.SelectedIndex();
         return saved;
       }},
      {"load, offline", true, IDOK,
       [](FWMediator& m, int32_t* index) {
         LoadPresetDlg d(m);
         bool loaded = d.Run();
         *index = d.SelectedIndex();
         return loaded;
       }},
      {"save, cancelled", false, IDCANCEL,
       [](FWMediator& m, int32_t* index) {
         SavePresetDlg d(m);
         *index = 0;
         return d.Run();
       }},
      {"load, cancelled", false, IDCANCEL,
       [](FWMediator& m, int32_t* index) {
         LoadPresetDlg d(m);
         *index = 0;
         return d.Run();
       }},
  };
  for (const auto& c : cases) {
    // Reset for every row, or the offline flag of the first two would still hold in the cancelled
    // ones.
    ResetDriverFlagsForTest();
    if (c.offline) SetDriverFlags(kFlagDeviceOffline);
    Mark();
    std::vector<std::string> names;
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kDialog) {
        // Read as the dialog opens, before the button is posted, to catch a name filled in
        // although the list is empty.
        names.push_back(ctest::WindowText(::GetDlgItem(m.window, kIdPresetName)));
        ::PostMessageA(m.window, WM_COMMAND, c.button, 0);
      }
      return ui::Reply::Run();
    });
    int32_t index = 0;
    EXPECT_FALSE(c.run(*model, &index)) << c.what;
    EXPECT_TRUE((c.offline ? Sent(false) : Sent()).empty()) << c.what;
    if (c.offline) {
      EXPECT_EQ(index, -1) << c.what << ": nothing to choose";
      for (const std::string& n : names) EXPECT_EQ(n, "") << c.what << ": no preset -1 is read into the box";
    }
  }
}

TEST_F(PresetDialogTest, AStoredNameLongerThanTheBoxTakesIsCutSoOkPasses) {
  // The stored name has 31 characters, and the box keeps the first 16, A to P.
  TwoPresets(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  SavePresetDlg dialog(*model);
  ui::Session session([&](const ui::Modal& m) {
    // Answering a message box keeps the test from hanging if one does appear; it then shows up as
    // a second entry in seen().
    if (m.kind == ui::ModalKind::kMessageBox) return ui::Reply::Answer(IDOK);
    if (m.kind == ui::ModalKind::kDialog) dialog.PostMessage(WM_COMMAND, IDOK);
    return ui::Reply::Run();
  });
  EXPECT_TRUE(dialog.Run());
  ASSERT_EQ(session.seen().size(), 1u) << "no refusal box";
  EXPECT_EQ(PresetName(0), "ABCDEFGHIJKLMNOP");
}

TEST_F(PresetDialogTest, ADriverFailureWhileListingLeavesTheDialog) {
  SetFault(ApiOpcode::GetDevicePresetName, Failing(9));
  SavePresetDlg dialog(*model);
  // If the dialog opened in spite of the fault, this would cancel it, and the missing exception
  // would fail the test instead of leaving it waiting.
  ui::Session session([](const ui::Modal&) { return ui::Reply::Answer(IDCANCEL); });
  EXPECT_THROW(dialog.Run(), CnslException);
  EXPECT_FALSE(dialog.m_hWnd && ::IsWindow(dialog.m_hWnd)) << "the window is gone";
}

TEST_F(PresetDialogTest, RenamingTakesAtMost22CharactersAndAnEmptyNameKeepsTheOldOne) {
  model->SetRenameBusPrompt(&prompt);
  const struct {
    const char* what;
    const char* start;
    const char* typed;  // replaces the selected name; null: leave it
    UINT button;
    const char* after;
  } cases[] = {
      {"a new name", "Bus 1", "Drums", IDOK, "Drums"},
      {"emptied", "Drums", "", IDOK, "Drums"},
      {"23 typed", "Drums", "ABCDEFGHIJKLMNOPQRSTUVW", IDOK, "ABCDEFGHIJKLMNOPQRSTUV"},
      {"cancelled", "Drums", "Keys", IDCANCEL, "Drums"},
      {"stored name too long", "A stored name of thirty chars", nullptr, IDOK, "A stored name of thirt"},
  };
  for (const auto& c : cases) {
    // Sets the starting name afresh, so a row does not depend on what the one before it left.
    model->SetBusName(model->CurrentBus(), c.start);
    HWND edit = nullptr;
    bool wholeNameSelected = false;
    ui::Session session([&](const ui::Modal& m) {
      if (m.kind == ui::ModalKind::kMessageBox) return ui::Reply::Answer(IDOK);
      edit = ::GetDlgItem(m.window, kIdBusName);
      // Starts with values that cannot pass for a full selection, so an unanswered EM_GETSEL fails
      // the check.
      DWORD from = 1, to = 0;
      ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      wholeNameSelected = ::GetFocus() == edit && from == 0 && to == static_cast<DWORD>(::GetWindowTextLengthA(edit));
      // Typing replaces the selected name, an empty string needs Delete to clear it, and null
      // leaves the box as it opened. In the last row, that means the stored name already cut to 22
      // characters.
      if (c.typed) {
        if (*c.typed)
          ui::Type(c.typed);
        else
          ui::KeyPress(VK_DELETE);
      }
      return ui::Reply::Run();
    });
    // Pressed from the idle step, once the typed keys have been handled. By then the session
    // callback has filled in edit, whose parent is the dialog.
    Script(session, {[&] { ::PostMessageA(::GetParent(edit), WM_COMMAND, c.button, 0); }});
    model->RenameBus();
    EXPECT_TRUE(wholeNameSelected) << c.what;
    EXPECT_EQ(BusName(model->CurrentBus()), c.after) << c.what;
    EXPECT_EQ(session.seen().size(), 1u) << c.what << ": no refusal box";
  }
}

}  // namespace
