// The window demo: a skinned-looking console window (painted panels, a fader
// to drag, meters moving on a timer, a text display) with a menu bar, an
// accelerator, a popup menu, a message box and a small dialog whose button
// is a control class of the demo's own.
#pragma once
#include "mfc/afxwin.h"

namespace demo {

constexpr UINT kConsoleDialog = 102;
constexpr UINT kAboutDialog = 103;
constexpr UINT kMenu = 133;
constexpr UINT kAccelerators = 134;
constexpr UINT kIcon = 135;
constexpr UINT kHelpText = 1;
constexpr UINT kShowBox = 40001;
constexpr UINT kAbout = 40002;
constexpr UINT kExit = 40003;
constexpr UINT kMeters = 40010;
constexpr UINT kReset = 40011;
constexpr int kDefaultValue = 75;

// Registers the demo's resources in the module and its button class.
void RegisterDemo(HINSTANCE module);

class AboutDlg : public CDialog {
 public:
  AboutDlg() : CDialog(kAboutDialog) {}

 protected:
  void OnPaint() override;
};

class ConsoleDlg : public CDialog {
 public:
  ConsoleDlg() : CDialog(kConsoleDialog) {}
  ~ConsoleDlg() override;

  int value() const { return value_; }
  bool muted() const { return muted_; }
  bool meters() const { return meters_; }
  // What happened last, as the display shows it.
  const std::string& last() const { return last_; }
  // Where the fader's cap is, in client coordinates.
  CRect CapRect() const;
  static CRect Track();
  static CRect Display();

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnClose() override;
  BOOL OnCmdMsg(UINT id, UINT code) override;

 private:
  void SetValue(int value, const char* why);
  void OnShowBox();
  void OnAbout();
  void OnExit();
  void OnToggleMeters();
  void OnReset();
  void Draw(CDC& dc);

  HACCEL accelerators_ = nullptr;
  HICON icon_ = nullptr;
  int value_ = kDefaultValue;
  bool dragging_ = false;
  int grabOffset_ = 0;
  bool muted_ = false;
  bool meters_ = true;
  unsigned tick_ = 0;
  std::string last_ = "ready";
};

}  // namespace demo
