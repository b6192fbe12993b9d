// The key selector run as the user runs it: keys pressed and let go in
// order, then a button.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "KeySelector.h"
#include "SetupResources.h"
#include "zelq/automation.h"
#include "zelq/display.h"

namespace ui = zelq::automation;

namespace {

// The user goes to another program and comes back (keys let go there).
constexpr UINT kSwitchAway = 0;

struct Key {
  // A virtual-key code, or kSwitchAway, for which `down` is not looked at.
  UINT vk;
  bool down;
};

// The two texts come from different moments: shownText is read from the open dialog before the
// button is clicked, `result` from the selector after Run returned. A test can so tell what the
// user saw from what the caller gets.
struct Outcome {
  INT_PTR answer = 0;
  KeySelector::Result result;
  std::string shownText;
};

// Opens a selector with the text "F9", gives the keys, then clicks `button`.
Outcome RunSelector(const std::vector<Key>& keys, int button) {
  zelq::RegisterResources(setupres::SetupResources());
  Outcome out;
  size_t next = 0;  // the next key to give
  bool read = false;
  HWND window = nullptr;
  // Runs each modal as it is and keeps the dialog's window. Until that window is known the idle
  // step below has nothing to act on and returns false.
  ui::Session session([&](const ui::Modal& m) {
    if (m.kind == ui::ModalKind::kDialog) window = m.window;
    return ui::Reply::Run();
  });
  // Each step gives keys up to a switch to another program; the keys go
  // through the dialog's own loop before the next step.
  session.OnIdle([&] {
    if (!window || read) return false;
    // An empty key list still takes one pass here, because `next` is 0; that pass sets it to 1, so
    // the following one goes on to the reading and the click.
    if (next < keys.size() || next == 0) {
      // The entry before `next` is the switch made in the last step, so the dialog comes back to
      // the front before it gets more keys.
      if (next > 0 && keys[next - 1].vk == kSwitchAway) ::SetForegroundWindow(window);
      ::SetFocus(::GetDlgItem(window, IDOK));
      for (; next < keys.size(); ++next) {
        if (keys[next].vk == kSwitchAway) {
          ui::SwitchAway(window);
          // Stepping past the switch keeps it from being done twice and lets the next pass find it
          // at next - 1.
          ++next;
          return true;
        }
        keys[next].down ? ui::KeyDown(keys[next].vk) : ui::KeyUp(keys[next].vk);
      }
      if (next == 0) next = 1;  // no keys at all
      return true;
    }
    // Set before the click is posted, so later idle calls return false and the button is clicked
    // once.
    read = true;
    char text[128] = "";
    ::GetDlgItemTextA(window, setupres::kKeyText, text, sizeof text);
    out.shownText = text;
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return true;
  });
  KeySelector selector;
  out.answer = selector.Run(1, "F9");
  out.result = selector.GetResult();
  zelq::ClearResources();
  return out;
}

class KeySelectorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zelq::UseHeadlessDisplay()); }
};

TEST_F(KeySelectorTest, TheLastKeyWithTheModifiersHeldIsCaptured) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    // The virtual-key code in the high byte, the modifiers in the low one: Ctrl 1, Alt 2, Shift 4.
    // Ctrl and Shift with F5 (0x74) give 0x7400 + 1 + 4 = 0x7405.
    uint32_t word;
    bool assigned;
  };
  const std::vector<Case> cases = {
      {"ctrl shift f5",
       {{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_F5, true}, {VK_F5, false}, {VK_SHIFT, false}, {VK_CONTROL, false}},
       "CTRL - SHIFT - F5",
       0x7405,
       true},
      {"alt b", {{VK_MENU, true}, {'B', true}, {'B', false}, {VK_MENU, false}}, "ALT - B", 0x4202, true},
      {"modifiers only",
       {{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_SHIFT, false}, {VK_CONTROL, false}},
       "F9",
       0,
       false},
      {"a released modifier no longer counts",
       {{VK_SHIFT, true}, {VK_SHIFT, false}, {'A', true}, {'A', false}},
       "A",
       0x4100,
       true},
      {"a modifier let go in another program no longer counts",
       {{VK_SHIFT, true}, {kSwitchAway, false}, {'A', true}, {'A', false}},
       "A",
       0x4100,
       true},
      {"the last key wins", {{'A', true}, {'A', false}, {VK_F2, true}, {VK_F2, false}}, "F2", 0x7100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = RunSelector(c.keys, IDOK);
    EXPECT_EQ(out.answer, IDOK);
    EXPECT_EQ(out.shownText, c.text);
    EXPECT_EQ(out.result.text, c.text);
    EXPECT_EQ(out.result.keyWord, c.word);
    EXPECT_EQ(out.result.assigned, c.assigned);
    // Holds for captured keys and for none captured; after Clear `assigned` is true with a zero
    // keyParameter, as ClearAndCancel shows.
    EXPECT_EQ(out.result.keyParameter != 0, c.assigned);
  }
}

TEST_F(KeySelectorTest, EnterEscapeAndTabAreKeysNotButtons) {
  for (UINT vk : {VK_RETURN, VK_ESCAPE, VK_TAB}) {
    SCOPED_TRACE(vk);
    Outcome out = RunSelector({{vk, true}, {vk, false}}, IDOK);
    EXPECT_EQ(out.answer, IDOK) << "the key did not end the dialog";
    // The answer alone would not tell Enter from a pressed OK button, as both give IDOK. The word
    // does: VK_RETURN is 0x0D, so 0x0D00 is expected, with no modifier bits.
    EXPECT_EQ(out.result.keyWord, vk << 8);
  }
}

TEST_F(KeySelectorTest, ClearAndCancel) {
  // RunSelector clicks one button only, so an answer of IDOK means that Clear ends the dialog by
  // itself.
  Outcome cleared = RunSelector({{'A', true}, {'A', false}}, setupres::kKeyClear);
  EXPECT_EQ(cleared.answer, IDOK);
  EXPECT_EQ(cleared.result.text, "None");
  EXPECT_EQ(cleared.result.keyParameter, 0u);
  EXPECT_EQ(cleared.result.keyWord, 0u);
  EXPECT_TRUE(cleared.result.assigned);

  Outcome cancelled = RunSelector({{'A', true}, {'A', false}}, IDCANCEL);
  EXPECT_EQ(cancelled.answer, IDCANCEL);
}

}  // namespace
