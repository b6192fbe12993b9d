// The small modal dialog that captures one key combination for one pedal
// edge: the last key pressed that is not CTRL, ALT or SHIFT, with the
// modifiers held at that moment.
#pragma once
#include <cstdint>
#include <string>

#include "mfc/afxwin.h"

// The pedal key word: bit 0 CTRL, bit 1 ALT, bit 2 SHIFT, bits 8-15 the
// virtual-key code.
enum : uint32_t { kKeyCtrl = 1, kKeyAlt = 2, kKeyShift = 4 };

// "CTRL - ", "ALT - ", "SHIFT - " by the modifier bits, then the key's name
// for the key parameter, or "Unknown" when the system has none.
std::string KeyCombinationText(uint32_t modifiers, uint32_t keyParameter);

class KeySelector : public CDialog {
 public:
  // What the selector returns.
  struct Result {
    std::string text;
    uint32_t keyParameter = 0;
    uint32_t keyWord = 0;
    // Whether a key was captured or Clear pressed: otherwise OK returns
    // the opened text with nothing to assign.
    bool assigned = false;
  };

  explicit KeySelector(CWnd* parent = nullptr);

  // kind 1: the pedal is pressed, kind 0: released. Runs the dialog with the
  // key text starting as `text`; IDOK for OK and Clear, IDCANCEL otherwise.
  virtual INT_PTR Run(int kind, const std::string& text);
  // After Clear ("None", 0, 0), else the key text with the captured key.
  Result GetResult() const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

 private:
  CString keyText_;
  CString prompt_;
  bool cleared_ = false;
  bool captured_ = false;
  bool everCaptured_ = false;
  uint32_t modifiers_ = 0;
  uint32_t keyWord_ = 0;
  LPARAM keyParameter_ = 0;
};
