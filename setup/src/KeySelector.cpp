/*
 * Lets the user pick a key combination by pressing it. PreTranslateMessage catches the keys before
 * the dialog's own handling and tracks the held modifiers; a non-modifier key completes a
 * combination and calls UpdateData, on which DoDataExchange turns it into text. After Run returns,
 * GetResult gives the last combination, or the cleared one.
 */
#include "KeySelector.h"

#include "SetupResources.h"

namespace {

constexpr size_t kMaxKeyText = 64;

constexpr char kPressedPrompt[] = "Enter the key combination to use when the pedal is depressed:";
constexpr char kReleasedPrompt[] = "Enter the key combination to use when the pedal is released:";

// The modifier bit a virtual key holds, 0 for any other key.
uint32_t ModifierOf(WPARAM key) {
  switch (key) {
    case VK_CONTROL:
      return kKeyCtrl;
    case VK_MENU:
      return kKeyAlt;
    case VK_SHIFT:
      return kKeyShift;
    default:
      return 0;
  }
}

}  // namespace

// The parameter is a key message's lParam, as GetKeyNameText expects, not a virtual key code.
// Modifiers come in a fixed order however they were pressed: Shift, Ctrl, then A gives "CTRL -
// SHIFT - A".
std::string KeyCombinationText(uint32_t modifiers, uint32_t keyParameter) {
  std::string text;
  if (modifiers & kKeyCtrl) text += "CTRL - ";
  if (modifiers & kKeyAlt) text += "ALT - ";
  if (modifiers & kKeyShift) text += "SHIFT - ";
  char name[256] = "";
  ::GetKeyNameTextA(static_cast<LONG>(keyParameter), name, sizeof name);
  text += name[0] ? name : "Unknown";
  return text;
}

KeySelector::KeySelector(CWnd* parent) : CDialog(setupres::kKeySelectorDialog, parent) {}

INT_PTR KeySelector::Run(int kind, const std::string& text) {
  prompt_ = kind == 1 ? kPressedPrompt : kReleasedPrompt;
  keyText_ = text.c_str();
  return DoModal();
}

// Clear wins over a captured key and counts as assigned, so the caller stores the zeros.
KeySelector::Result KeySelector::GetResult() const {
  if (cleared_) return {"None", 0, 0, true};
  return {std::string(keyText_), static_cast<uint32_t>(keyParameter_), keyWord_, everCaptured_};
}

void KeySelector::DoDataExchange(CDataExchange* dx) {
  // captured_ is dropped once the text is made, so later exchanges keep that text and key-up
  // messages release modifiers again.
  if (captured_) {
    keyText_ = KeyCombinationText(modifiers_, static_cast<uint32_t>(keyParameter_)).substr(0, kMaxKeyText).c_str();
    captured_ = false;
  }
  DDX_Text(dx, setupres::kKeyText, keyText_);
  DDX_Text(dx, setupres::kKeyPrompt, prompt_);
}

// Every key is the user's answer, Enter, Escape and Tab included: only the
// buttons and the close box end the dialog.
BOOL KeySelector::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (uint32_t bit = ModifierOf(msg->wParam)) {
        modifiers_ |= bit;
      } else {
        keyParameter_ = msg->lParam;
        // Ctrl with A (0x41) gives kKeyCtrl | 0x4100.
        keyWord_ = modifiers_ | (static_cast<uint32_t>(msg->wParam & 0xFF) << 8);
        captured_ = true;
        everCaptured_ = true;
        UpdateData(FALSE);
      }
      return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!captured_) modifiers_ &= ~ModifierOf(msg->wParam);
      return TRUE;
    default:
      return CDialog::PreTranslateMessage(msg);
  }
}

BOOL KeySelector::OnCmdMsg(UINT id, UINT code) {
  if (id == setupres::kKeyClear && code == BN_CLICKED) {
    // Ends as OK, since the caller discards the result on Cancel.
    cleared_ = true;
    OnOK();
    return TRUE;
  }
  return CDialog::OnCmdMsg(id, code);
}

// Keys let go in another window never come here: what was held then counts
// as released.
void KeySelector::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  if (state == WA_INACTIVE) modifiers_ = 0;
  CDialog::OnActivate(state, other, minimized);
}
