// The window base of the skinned programs: a modal dialog that hosts one
// control tree, keeps the program signed in as a driver client for its whole
// life, gives every control its idle work on a 33 ms heartbeat, routes the
// mouse and keys into the tree, paints it through a double buffer and shows
// the failures of its handlers in the warning boxes, carrying on afterwards.
#pragma once
#include <cstdint>

#include "BitmapCache.h"
#include "BufferedDC.h"
#include "Control.h"
#include "HardwarePnPListener.h"
#include "MainDevice.h"
#include "mfc/afxwin.h"

class MainDeviceDlg : public CDialog, public MainDevice, public HardwarePnPListener {
 public:
  static constexpr UINT kHeartbeatMs = 33;
  // Beyond every control's 32-bit timer id.
  static constexpr UINT_PTR kHeartbeatTimerId = UINT_PTR{1} << 32;

  // Builds the dialog from the template, signs the program in with the flags
  // (a failure propagates), loads the icon and takes a reference on the
  // bitmap cache. The derived constructor then registers its skin bitmaps.
  MainDeviceDlg(UINT templateId, int32_t signInFlags, UINT iconId, CWnd* parent = nullptr);
  // Gives back the cache reference; the base then signs the program out.
  ~MainDeviceDlg() override;

  // The control key code of a virtual key: 4 Tab, 2 Enter, 1 Escape, 5 Up,
  // 6 Down, the characters of digits, "-" and "."; 0 for any other key.
  static uint16_t TranslateKey(UINT virtualKey);

  // The space bar is the window's own modifier; with a key target every
  // other key goes to its OnKey.
  BOOL PreTranslateMessage(MSG* msg) override;

  // MainDevice
  HWND GetWindowHandle() override { return m_hWnd; }
  PackedPoint GetScreenOrigin() override;
  void SetCursorPosition(PackedPoint client) override;
  void MouseReleased() override;
  void BeginUpdate(PackedPoint at, PackedSize size) override;
  void EndUpdate() override;
  CDC* NewSubBuffer(PackedPoint at, PackedSize size) override;
  void StartTimer(uint32_t id, uint32_t periodMs) override;
  void StopTimer(uint32_t id) override;
  void SetKeyTarget(Control* target) override;
  Control* GetKeyTarget() override { return KeyTarget(); }

  // Window size minus client size; 38 and 8 until the dialog initialises.
  int32_t NonClientHeight() const { return nonClientHeight_; }
  int32_t NonClientWidth() const { return nonClientWidth_; }
  Control* Root() const { return root_; }
  bool SpaceBarHeld() const { return spaceHeld_; }
  // The control that took the last mouse event and the key target, while
  // they are part of the tree.
  Control* MouseOwner() const { return InTree(mouseOwner_); }
  Control* KeyTarget() const { return InTree(keyTarget_); }

 protected:
  // Called once from the dialog's initialisation: creates the root control
  // and stores it in *root, gives the tree its host and sizes the window.
  virtual void CreateConsole(Control** root) = 0;
  // Deletes the root control now; a derived window whose root calls back
  // into it calls this from its destructor, while it is still whole.
  void DestroyConsole() { DeleteRoot(); }
  // Where the derived constructor registers its skin bitmaps.
  BitmapCache& SkinCache() { return *cache_; }

  BOOL OnInitDialog() override;
  void OnPaint() override;
  HCURSOR OnQueryDragIcon() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnClose() override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
  void OnKillFocus(CWnd* next) override;

 private:
  using Dispatcher = Control* (*)(Control*, uint32_t, PackedPoint);

  Control* InTree(Control* c) const { return c && root_ && root_->Contains(c) ? c : nullptr; }
  uint32_t MouseFlags(UINT flags) const;
  // The owner first, then the root; the answer becomes the owner.
  void Route(Dispatcher dispatch, UINT flags, CPoint point);
  void DeleteRoot();

  HICON icon_ = nullptr;
  Control* root_ = nullptr;
  Control* mouseOwner_ = nullptr;
  Control* keyTarget_ = nullptr;
  BufferedUpdates updates_;
  int hiddenUpdates_ = 0;  // updates begun while the window was hidden, drawing nothing
  int32_t nonClientHeight_ = 38;
  int32_t nonClientWidth_ = 8;
  bool spaceHeld_ = false;
  BitmapCacheRef cache_;
};
