// The talkback dialog against the engine: what it loads, what Apply sends,
// refusals and failures, Cancel, and a change of interface.
#include <functional>

#include "ConfigureTBLBDlg.h"
#include "console_engine_fixture.h"

namespace {

using ctest::Log;
namespace ui = zelq::automation;
using zelqbus::TalkPath;

// The defaulted comparison lets whole lists of rows be compared in one expectation.
struct Row {
  std::string text;
  bool checked;
  bool operator==(const Row&) const = default;
};

// Walks the root item and its siblings in display order, so child items would not be listed.
std::vector<Row> Rows(HWND tree) {
  std::vector<Row> rows;
  auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char text[64] = "";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    // The macro gives 1 for a checked box, 0 for a cleared one and -1 for an item without a box.
    // Comparing with 1 counts the last two as unchecked.
    rows.push_back({text, TreeView_GetCheckState(tree, item) == 1});
  }
  return rows;
}

// Counts from 0, so n = 0 returns the root item without taking a step.
HTREEITEM NthItem(HWND tree, int n) {
  auto item = reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  while (n-- > 0)
    item =
        reinterpret_cast<HTREEITEM>(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
  return item;
}

// Each test starts from the same device values. Open() loads them into a new dialog and sets a
// mark, after which Sent() lists only the later setters and commits, and Sent(false) the reads as
// well.
class TalkbackDialogTest : public ctest::EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    SetDeviceValues();
  }
  // Kept apart from SetUp because the Apply test restores these values before each of its cases.
  void SetDeviceValues() {
    // Talkback: no mic, dim 40, outputs 1 and 3; listenback: input 3, dim 100, output 4.
    OnDevice([](zelqbus::SimDevice& d) {
      zelqbus::Talkback& t = d.Talk();
      ASSERT_TRUE(t.SetDim(TalkPath::kTalkback, 40).ok());
      ASSERT_TRUE(t.SetDim(TalkPath::kListenback, 100).ok());
      ASSERT_TRUE(t.SetMicInput(TalkPath::kTalkback, zelqbus::kNoMicInput).ok());
      ASSERT_TRUE(t.SetMicInput(TalkPath::kListenback, 2).ok());
      for (uint32_t n = 0; n < 4; ++n) {
        ASSERT_TRUE(t.SetOutput(TalkPath::kTalkback, n, n == 0 || n == 2).ok());
        ASSERT_TRUE(t.SetOutput(TalkPath::kListenback, n, n == 3).ok());
      }
    });
  }
  void TearDown() override {
    // The dialog was built on the model, so it must go before the base class takes the engine
    // down.
    dialog.reset();
    EngineTest::TearDown();
  }

  // May be called more than once in a test. The new dialog is built before the assignment destroys
  // the old one, so both exist for a moment.
  ConfigureTBLBDlg& Open() {
    dialog = std::make_unique<ConfigureTBLBDlg>(*model);
    ui::Pump();
    Mark();
    return *dialog;
  }
  HWND Item(int id) const { return ::GetDlgItem(dialog->m_hWnd, id); }
  // Sends the button's command directly. SendMessage returns only when the handler is done, so
  // results can be checked on the next line.
  void Click(int id) {
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
  }
  // Gives -1 (CB_ERR) when nothing is selected, which is how a mic missing from the list shows up.
  int Selection(int id) const { return static_cast<int>(::SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
  int Position(int id) const { return static_cast<int>(::SendMessageA(Item(id), TBM_GETPOS, 0, 0)); }
  void Check(int tree, int n, bool on) { TreeView_SetCheckState(Item(tree), NthItem(Item(tree), n), on); }

  std::unique_ptr<ConfigureTBLBDlg> dialog;
};

// These rows mirror SetDeviceValues: talkback on outputs 0 and 2, listenback on output 3 only.
// Change them together.
const std::vector<Row> kTalkbackRows{{"Main 1-2", true}, {"Phones", false}, {"Line 3-4", true}, {"Line 5-6", false}};
const std::vector<Row> kListenbackRows{{"Main 1-2", false}, {"Phones", false}, {"Line 3-4", false}, {"Line 5-6", true}};

TEST_F(TalkbackDialogTest, ShowsTheInterfacesValues) {
  Open();
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(ctest::WindowText(dialog->m_hWnd), "Configure Talkback/Listenback- Desk");
  const Log mics = ctest::ComboItems(Item(kIdTalkbackMic));
  ASSERT_EQ(mics.size(), 21u) << "NONE, then the 20 inputs";
  EXPECT_EQ(mics[0], "NONE");
  EXPECT_EQ(ctest::ComboItems(Item(kIdListenbackMic)), mics);
  EXPECT_EQ(Selection(kIdTalkbackMic), 0) << "mic 4095 is NONE";
  EXPECT_EQ(Selection(kIdListenbackMic), 3) << "input 2 is the third input";
  // The item data equals the list index, not the input number. NONE holds index 0, so input n sits
  // at index n + 1.
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(::SendMessageA(Item(kIdTalkbackMic), CB_GETITEMDATA, static_cast<WPARAM>(i), 0), i);
  EXPECT_EQ(Position(kIdTalkbackDim), 40);
  EXPECT_EQ(Position(kIdListenbackDim), 100);
  EXPECT_EQ(::SendMessageA(Item(kIdTalkbackDim), TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(::SendMessageA(Item(kIdTalkbackDim), TBM_GETRANGEMAX, 0, 0), 128);
  EXPECT_EQ(Rows(Item(kIdTalkbackOutputs)), kTalkbackRows);
  EXPECT_EQ(Rows(Item(kIdListenbackOutputs)), kListenbackRows);
}

// Both mics go out on each Apply, even unchanged. Dims and outputs go out only when they differ
// from what was loaded or last applied.
TEST_F(TalkbackDialogTest, ApplySendsBothMicsAndOtherwiseOnlyWhatChanged) {
  const struct {
    const char* what;
    std::function<void(TalkbackDialogTest&)> edit;
    Log sent;  // each setter is followed by the commit
  } cases[] = {
      {"nothing", [](TalkbackDialogTest&) {}, {"SetTalkbackMicInput 4095", "SetListenbackMicInput 2"}},
      {"talkback dim",
       [](TalkbackDialogTest& t) { ::SendMessageA(t.Item(kIdTalkbackDim), TBM_SETPOS, TRUE, 90); },
       {"SetTalkbackDim 90", "SetTalkbackMicInput 4095", "SetListenbackMicInput 2"}},
      {"mics",
       [](TalkbackDialogTest& t) {
         ::SendMessageA(t.Item(kIdTalkbackMic), CB_SETCURSEL, 5, 0);
         ::SendMessageA(t.Item(kIdListenbackMic), CB_SETCURSEL, 0, 0);
       },
       {"SetTalkbackMicInput 4", "SetListenbackMicInput 4095"}},
      {"outputs",
       [](TalkbackDialogTest& t) {
         // Output 0 was on and goes off, listenback output 1 was off and goes on. Only these two
         // differ, so only they are sent, after the mics.
         t.Check(kIdTalkbackOutputs, 0, false);
         t.Check(kIdListenbackOutputs, 1, true);
       },
       {"SetTalkbackMicInput 4095", "SetListenbackMicInput 2", "SetTalkbackOutput 0 0", "SetListenbackOutput 1 1"}},
  };
  // Each case restores the device and opens a new dialog, so the edits of one case do not count as
  // loaded values in the next.
  for (const auto& c : cases) {
    SetDeviceValues();
    Open();
    c.edit(*this);
    EXPECT_TRUE(Sent().empty()) << c.what << ": edits send nothing before Apply";
    Click(kIdApply);
    Log expected;
    // Every setter brings its own prepare and apply pair. The talkback dim case lists three
    // setters, so nine calls are expected.
    for (const std::string& s : c.sent)
      expected.insert(expected.end(), {s, "PrepareMixerChanges", "ApplyMixerChanges"});
    EXPECT_EQ(Sent(), expected) << c.what;
    EXPECT_TRUE(dialog->IsWindowVisible()) << c.what;
    // The second Apply shows that the first one updated the values to compare with. Two mics with
    // three calls each make six, and no dim or output is repeated.
    Mark();
    Click(kIdApply);
    EXPECT_EQ(Sent().size(), 6u) << c.what << ": applied again, only the two mics go out";
  }
}

TEST_F(TalkbackDialogTest, AMicOutsideTheListIsLeftAsItIs) {
  // The list ends at input 19, so 25 has no row to select.
  OnDevice([](zelqbus::SimDevice& d) { d.Talk().ForceMicInput(TalkPath::kTalkback, 25); });
  Open();
  EXPECT_EQ(Selection(kIdTalkbackMic), -1);
  Click(kIdApply);
  // With no selection the talkback mic is skipped, where sending NONE would have overwritten the
  // 25 that the next line finds intact.
  EXPECT_EQ(Sent(), (Log{"SetListenbackMicInput 2", "PrepareMixerChanges", "ApplyMixerChanges"}));
  EXPECT_EQ(OnDevice([](zelqbus::SimDevice& d) { return d.Talk().MicInput(TalkPath::kTalkback); }), 25u);
}

TEST_F(TalkbackDialogTest, AnOutputTheDriverRefusesShowsTheDriversState) {
  Open();
  // Only the talkback setter is ignored. The listenback edit in the same Apply must still get
  // through, so one refusal does not stop the rest.
  SetFault(ApiOpcode::SetTalkbackOutput, Ignoring());
  Check(kIdTalkbackOutputs, 1, true);
  Check(kIdListenbackOutputs, 0, true);
  Click(kIdApply);
  EXPECT_EQ(Rows(Item(kIdTalkbackOutputs)), kTalkbackRows) << "the refused box is cleared again";
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageA(Item(kIdTalkbackOutputs), TVM_GETNEXTITEM, TVGN_CARET, 0)),
            NthItem(Item(kIdTalkbackOutputs), 1))
      << "and made the current item";
  std::vector<Row> listen = kListenbackRows;
  listen[0].checked = true;
  EXPECT_EQ(Rows(Item(kIdListenbackOutputs)), listen);
}

TEST_F(TalkbackDialogTest, CancelDropsTheEditsAndOkAppliesThenHides) {
  Open();
  ::SendMessageA(Item(kIdTalkbackDim), TBM_SETPOS, TRUE, 7);
  ::SendMessageA(Item(kIdListenbackMic), CB_SETCURSEL, 9, 0);
  Check(kIdTalkbackOutputs, 3, true);
  // Cancel hides the window and keeps the object, so ShowAgain works on the same dialog.
  Click(IDCANCEL);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_TRUE(Sent().empty());
  dialog->ShowAgain();
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(Position(kIdTalkbackDim), 40);
  EXPECT_EQ(Selection(kIdListenbackMic), 3);
  EXPECT_EQ(Rows(Item(kIdTalkbackOutputs)), kTalkbackRows);

  // The window's close box cancels too.
  ::SendMessageA(Item(kIdTalkbackDim), TBM_SETPOS, TRUE, 7);
  dialog->SendMessage(WM_CLOSE);
  EXPECT_FALSE(dialog->IsWindowVisible());
  // Checked while the dialog is still hidden: closing itself puts the old value back, without
  // waiting for ShowAgain.
  EXPECT_EQ(Position(kIdTalkbackDim), 40);

  dialog->ShowAgain();
  ::SendMessageA(Item(kIdTalkbackDim), TBM_SETPOS, TRUE, 7);
  Click(IDOK);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_EQ(Sent().front(), "SetTalkbackDim 7");
  EXPECT_EQ(OnDevice([](zelqbus::SimDevice& d) { return d.Talk().Dim(TalkPath::kTalkback); }), 7u);
}

TEST_F(TalkbackDialogTest, AnotherInterfaceReloadsTheDialog) {
  Open();
  const uint64_t desk = dialog->DeviceId();
  // An id equal to the loaded one must cost no driver calls. Sent(false) is used because a
  // needless reload would show only as reads.
  dialog->DeviceChanged(desk);
  EXPECT_TRUE(Sent(false).empty()) << "the same interface: nothing is read again";

  ASSERT_TRUE(model->SelectDevice(1));
  const uint64_t booth = model->GetCurrentDevice().deviceId;
  ASSERT_NE(booth, desk);
  dialog->DeviceChanged(booth);
  EXPECT_EQ(dialog->DeviceId(), booth);
  EXPECT_EQ(ctest::WindowText(dialog->m_hWnd), "Configure Talkback/Listenback- Booth");
  EXPECT_EQ(Selection(kIdListenbackMic), 0) << "the booth's listenback has no mic";
  EXPECT_EQ(Position(kIdTalkbackDim), 64);
}

TEST_F(TalkbackDialogTest, ADriverErrorInApplyIsShownAndTheDialogStaysOpen) {
  Open();
  std::vector<ui::Modal> boxes;
  // The session answers the error box with OK, so the test does not wait for a user. The handler
  // fills boxes by reference, so the vector is declared first and outlives it.
  ui::Session session([&](const ui::Modal& m) {
    boxes.push_back(m);
    return ui::Reply::Answer(IDOK);
  });
  SetFault(ApiOpcode::SetListenbackMicInput, Failing(13));
  ::SendMessageA(Item(kIdTalkbackDim), TBM_SETPOS, TRUE, 20);
  Click(IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, ui::ModalKind::kMessageBox);
  EXPECT_EQ(boxes[0].caption, "ZELQ Audio");
  EXPECT_NE(boxes[0].text.find("The ZELQ driver requires more memory"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(dialog->IsWindowVisible()) << "OK does not hide after a failure";
  // Apply works through dim, talkback mic, listenback mic and stops at the failure. The refused
  // setter is in the log, but no prepare and apply pair follows it.
  EXPECT_EQ(Sent(), (Log{"SetTalkbackDim 20", "PrepareMixerChanges", "ApplyMixerChanges", "SetTalkbackMicInput 4095",
                         "PrepareMixerChanges", "ApplyMixerChanges", "SetListenbackMicInput 2"}))
      << "what was sent before the failure stays";
}

TEST_F(TalkbackDialogTest, OutputsAddedAfterLoadingAreNotReadPastTheBoxes) {
  Open();
  // The count changes after the dialog has loaded, so it still has four boxes, 0 to 3, while the
  // driver now reports ten outputs.
  SetFault(ApiOpcode::GetMixDestinationCount, Answering(10));
  Check(kIdTalkbackOutputs, 3, true);
  Click(kIdApply);
  Log sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SetTalkbackOutput 3 1"), sent.end());
  // Output 4 would be the first index without a box. Reads are searched too, since asking for its
  // state would also go past the list.
  for (const std::string& s : Sent(false)) EXPECT_EQ(s.find("Output 4"), std::string::npos) << s;
}

TEST_F(TalkbackDialogTest, WildCountsFromTheDriverFillTheListsOnlySoFar) {
  // The faults are set before Open because the lists are filled while the dialog loads.
  SetFault(ApiOpcode::GetMixInputCount, Answering(1'000'000));
  SetFault(ApiOpcode::GetMixDestinationCount, Answering(1'000'000));
  // This fault answers 0 for any index, so all outputs read as off, including those the simulated
  // device does not have.
  zelqbus::Fault off = Ignoring();
  off.answer = 0;
  SetFault(ApiOpcode::GetTalkbackOutput, off);
  SetFault(ApiOpcode::GetListenbackOutput, off);
  Open();
  EXPECT_EQ(ctest::ComboItems(Item(kIdListenbackMic)).size(), 257u) << "NONE and 256 inputs";
  EXPECT_EQ(Rows(Item(kIdTalkbackOutputs)).size(), 256u);
  EXPECT_EQ(Rows(Item(kIdListenbackOutputs)).size(), 256u);
}

}  // namespace
