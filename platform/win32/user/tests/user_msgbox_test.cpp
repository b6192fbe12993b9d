// Message boxes and the limits of modal loops.
#include "user_test_util.h"
#include "zelq/resources.h"

using namespace usertest;
namespace ui = zelq::automation;

namespace {

// Opens message boxes and one dialog and checks what ends them: a session's answer, keys and
// clicks, the default button or a limit on the modal loop. The session's callback receives a
// description of the open box and returns either a button id or Run, which leaves the box to the
// input already sent. MessageBoxA blocks until the box closes, so the session must exist before
// the call.
class MessageBoxTest : public WindowTest {};

TEST_F(MessageBoxTest, TheSessionSeesTheBoxAndAnswersIt) {
  struct Case {
    UINT type;
    std::vector<std::string> buttons;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONWARNING, {"OK"}, IDOK},
      {MB_OKCANCEL, {"OK", "Cancel"}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {"&Yes", "&No"}, IDNO},
      {MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}, IDYES},
      {MB_RETRYCANCEL | MB_ICONHAND, {"&Retry", "Cancel"}, IDRETRY},
  };
  for (const Case& c : cases) {
    ui::Modal shown;
    ui::Session session([&](const ui::Modal& m) {
      // Copied out because the checks run after MessageBoxA has returned, when the box is gone.
      shown = m;
      return ui::Reply::Answer(c.answer);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "The driver has reported a ZELQ error 7.", "ZELQ Audio", c.type), c.answer);
    EXPECT_EQ(shown.kind, ui::ModalKind::kMessageBox);
    EXPECT_EQ(shown.caption, "ZELQ Audio");
    EXPECT_EQ(shown.text, "The driver has reported a ZELQ error 7.");
    std::vector<std::string> texts;
    for (auto& b : shown.items) texts.push_back(b.text);
    EXPECT_EQ(texts, c.buttons);
    EXPECT_FALSE(IsWindow(shown.window));
  }
}

TEST_F(MessageBoxTest, KeysAndClicksChooseTheButtons) {
  struct Case {
    UINT type;
    std::function<void(const ui::Modal&)> act;
    int want;
  } cases[] = {
      {MB_OK, [](const ui::Modal&) { ui::KeyPress(VK_ESCAPE); }, IDOK},
      {MB_YESNO | MB_DEFBUTTON2, [](const ui::Modal&) { ui::KeyPress(VK_RETURN); }, IDNO},
      {MB_YESNO,
       [](const ui::Modal&) {
         // A box with only Yes and No ignores Escape, so it must still be open for Y to choose
         // Yes.
         ui::KeyPress(VK_ESCAPE);
         ui::KeyPress('Y');
       },
       IDYES},  // no Escape
      {MB_OKCANCEL,
       [](const ui::Modal&) {
         // Tab moves the focus from OK, the default, to Cancel, and Space presses the focused
         // button.
         ui::KeyPress(VK_TAB);
         ui::KeyPress(VK_SPACE);
       },
       IDCANCEL},
      {MB_YESNOCANCEL,
       [](const ui::Modal& m) {
         // Item 1 is the No button; its centre is clicked with no window given, so the point is in
         // screen coordinates.
         RECT r = m.items[1].rect;
         ui::Click(nullptr, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
       },
       IDNO},
  };
  HWND owner = Make();
  for (const Case& c : cases) {
    ui::Session session([&](const ui::Modal& m) {
      // The owner is disabled only while the box is open.
      EXPECT_FALSE(IsWindowEnabled(owner));
      c.act(m);
      return ui::Reply::Run();
    });
    EXPECT_EQ(MessageBoxA(owner, "text", "caption", c.type), c.want) << c.type;
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

TEST_F(MessageBoxTest, AnAnswerThatIsNoButtonIsAFailureAndCancels) {
  std::vector<std::string> failures;
  auto previous = ui::SetFailureReporter([&](const std::string& f) { failures.push_back(f); });
  // IDYES is not a button of an OK and Cancel box, so the answer is reported and the box returns
  // IDCANCEL.
  ui::Session session([](const ui::Modal&) { return ui::Reply::Answer(IDYES); });
  EXPECT_EQ(MessageBoxA(nullptr, "text", nullptr, MB_OKCANCEL), IDCANCEL);
  // Restored before the ASSERT, which may leave the test early while the reporter still refers to
  // the local vector.
  ui::SetFailureReporter(previous);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Error"), std::string::npos);  // the default caption
}

TEST_F(MessageBoxTest, HeadlessWithoutASessionTheDefaultButtonAnswers) {
  EXPECT_EQ(MessageBoxA(nullptr, "No ZELQ Audio devices detected.", "ZELQ Audio", MB_ICONWARNING | MB_OK), IDOK);
  // MB_DEFBUTTON3 makes the third of Yes, No and Cancel the default.
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "x", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
}

TEST_F(MessageBoxTest, AModalLoopOverItsLimitsIsCancelledAndReported) {
  std::vector<std::string> failures;
  auto previous = ui::SetFailureReporter([&](const std::string& f) { failures.push_back(f); });
  ui::Session session;
  session.SetLimits({1000000, 100});
  zelq::DialogTemplate t("forgotten", WS_POPUP | WS_CAPTION, 0, 0, 80, 40);
  // The procedure handles nothing and never ends the dialog, and no input is sent, so only the
  // limit can close it.
  INT_PTR r = DialogBoxIndirectParamW(
      nullptr, &t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ui::SetFailureReporter(previous);
  EXPECT_EQ(r, IDCANCEL);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("forgotten"), std::string::npos);
  EXPECT_NE(failures[0].find("nothing happening"), std::string::npos) << failures[0];
}

}  // namespace
