#include "MainDeviceDlg.h"

#include "ErrorBoxes.h"
#include "MouseHoldOff.h"

namespace {

// The source file that failures of the handlers are recorded with.
constexpr char kSourceFile[] = "MainDeviceDlg";

PackedPoint Packed(POINT p) { return {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)}; }

}  // namespace

MainDeviceDlg::MainDeviceDlg(UINT templateId, int32_t signInFlags, UINT iconId, CWnd* parent)
    : CDialog(templateId, parent),
      HardwarePnPListener(signInFlags),
      icon_(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(iconId))),
      updates_([this] { return std::unique_ptr<CDC>(std::make_unique<CClientDC>(this)); }) {}

MainDeviceDlg::~MainDeviceDlg() {
  // A window ended without its close (EndDialog from elsewhere) still owns
  // its tree.
  DeleteRoot();
}

uint16_t MainDeviceDlg::TranslateKey(UINT key) {
  switch (key) {
    case VK_TAB:
      return 4;
    case VK_RETURN:
      return 2;
    case VK_ESCAPE:
      return 1;
    case VK_UP:
      return 5;
    case VK_DOWN:
      return 6;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      return '-';
    case VK_DECIMAL:
    case VK_OEM_PERIOD:
      return '.';
    default:
      break;
  }
  if (key >= '0' && key <= '9') return static_cast<uint16_t>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return static_cast<uint16_t>('0' + key - VK_NUMPAD0);
  return 0;
}

BOOL MainDeviceDlg::PreTranslateMessage(MSG* msg) {
  const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
  if (down) {
    if (root_ && msg->wParam == VK_SPACE) {
      spaceHeld_ = true;
      return TRUE;
    }
    if (Control* target = KeyTarget()) {
      const uint16_t key = TranslateKey(static_cast<UINT>(msg->wParam));
      if (RunShowingFailures(kSourceFile, __LINE__, [&] { target->OnKey(key); })) return TRUE;
      return CDialog::PreTranslateMessage(msg);
    }
    // Neither may close the window.
    if (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) return TRUE;
  } else if (up && root_ && msg->wParam == VK_SPACE) {
    spaceHeld_ = false;
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

BOOL MainDeviceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  nonClientHeight_ = window.Height() - client.Height();
  nonClientWidth_ = window.Width() - client.Width();
  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);
  CreateConsole(&root_);
  SetTimer(kHeartbeatTimerId, kHeartbeatMs);
  return TRUE;
}

void MainDeviceDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    return;
  }
  if (!root_) {
    CDialog::OnPaint();
    return;
  }
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    // The whole tree, whatever part of the window is invalid.
    updates_.BeginWith(std::make_unique<CPaintDC>(this), {0, 0}, root_->Size());
    // Closed also when drawing fails, or every later update would stay open.
    struct PaintUpdate {
      BufferedUpdates& updates;
      ~PaintUpdate() { updates.End(); }
    } paint{updates_};
    root_->Redraw();
  });
}

HCURSOR MainDeviceDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(icon_); }

void MainDeviceDlg::OnTimer(UINT_PTR id) {
  if (id == kHeartbeatTimerId && root_) {
    // A box of a failed tick runs its own loop, which would run the next
    // ticks inside this one, box upon box.
    if (!ErrorBoxShowing()) RunShowingFailures(kSourceFile, __LINE__, [&] { root_->IdleTree(); });
    return;
  }
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    Control* taken = Control::RepeatTick(MouseOwner(), id);
    if (!taken) taken = Control::RepeatTick(root_, id);
    mouseOwner_ = taken;
    CDialog::OnTimer(id);
  });
}

uint32_t MainDeviceDlg::MouseFlags(UINT flags) const { return spaceHeld_ ? flags | MK_RBUTTON : flags; }

void MainDeviceDlg::Route(Dispatcher dispatch, UINT flags, CPoint point) {
  const uint32_t mouse = MouseFlags(flags);
  const PackedPoint at = Packed(point);
  Control* taken = dispatch(MouseOwner(), mouse, at);
  if (!taken) taken = dispatch(root_, mouse, at);
  mouseOwner_ = taken;
}

void MainDeviceDlg::OnLButtonDown(UINT flags, CPoint point) {
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    SetCapture();
    Route(Control::DispatchMouseDown, flags, point);
    CDialog::OnLButtonDown(flags, point);
  });
}

void MainDeviceDlg::OnLButtonUp(UINT flags, CPoint point) {
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    BringWindowToTop();
    Route(Control::DispatchMouseUp, flags, point);
    ::ReleaseCapture();
    MouseHoldOff::Release();
    CDialog::OnLButtonUp(flags, point);
  });
}

void MainDeviceDlg::OnMouseMove(UINT flags, CPoint point) {
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    Route(Control::DispatchMouseMove, flags, point);
    CDialog::OnMouseMove(flags, point);
  });
}

void MainDeviceDlg::OnLButtonDblClk(UINT flags, CPoint point) {
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    Route(Control::DispatchDoubleClick, flags, point);
    CDialog::OnLButtonDblClk(flags, point);
  });
}

void MainDeviceDlg::OnClose() {
  RunShowingFailures(kSourceFile, __LINE__, [&] {
    KillTimer(kHeartbeatTimerId);
    DeleteRoot();
    CDialog::OnClose();
  });
}

void MainDeviceDlg::DeleteRoot() {
  Control* dying = root_;
  root_ = nullptr;
  mouseOwner_ = nullptr;
  keyTarget_ = nullptr;
  delete dying;  // the tree's destructors may set a key target on the way
  mouseOwner_ = nullptr;
  keyTarget_ = nullptr;
}

// A key-up that goes to another window would leave the space bar held for
// every later click.
void MainDeviceDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  if (state == WA_INACTIVE) spaceHeld_ = false;
  CDialog::OnActivate(state, other, minimized);
}

void MainDeviceDlg::OnKillFocus(CWnd* next) {
  spaceHeld_ = false;
  CDialog::OnKillFocus(next);
}

PackedPoint MainDeviceDlg::GetScreenOrigin() {
  POINT origin{0, 0};
  ClientToScreen(&origin);
  return Packed(origin);
}

void MainDeviceDlg::SetCursorPosition(PackedPoint client) {
  POINT p{client.x, client.y};
  ClientToScreen(&p);
  ::SetCursorPos(p.x, p.y);
}

void MainDeviceDlg::MouseReleased() {
  ::ReleaseCapture();
  MouseHoldOff::Release();
}

void MainDeviceDlg::BeginUpdate(PackedPoint at, PackedSize size) {
  // A hidden window shows nothing of what is drawn into it and is painted
  // whole when it appears: its controls, redrawn again and again while the
  // console is built, need not draw at all.
  if (hiddenUpdates_ || (updates_.Depth() == 0 && !IsWindowVisible())) {
    ++hiddenUpdates_;
    return;
  }
  updates_.Begin(at, size);
}

void MainDeviceDlg::EndUpdate() {
  if (hiddenUpdates_) {
    --hiddenUpdates_;
    return;
  }
  updates_.End();
}

CDC* MainDeviceDlg::NewSubBuffer(PackedPoint at, PackedSize size) { return updates_.NewSubBuffer(at, size); }

void MainDeviceDlg::StartTimer(uint32_t id, uint32_t periodMs) { SetTimer(id, periodMs); }

void MainDeviceDlg::StopTimer(uint32_t id) { KillTimer(id); }

void MainDeviceDlg::SetKeyTarget(Control* target) {
  keyTarget_ = target;
  SetFocus();
}
