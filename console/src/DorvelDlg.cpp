/*
 * Hosts the console in a dialog window and passes sizes, commands, timer ticks and mouse input on
 * to it. Code that may reach the console runs under a Busy scope, and a close that arrives
 * meanwhile is remembered and posted again when the last scope ends, so the console isn't deleted
 * under its own running methods. The window also keeps the width snapped to whole strips and the
 * height fixed. As the console's client it answers questions about its place and carries out
 * requests for bounds and title.
 */
#include "DorvelDlg.h"

#include <string>

#include "ConsoleLayout.h"
#include "ConsoleSkin.h"
#include "ErrorBoxes.h"

namespace {

constexpr char kSourceFile[] = ".\\DorvelDlg";
// The lines the window's failure records carry.
constexpr int32_t kMenuRoutingLine = 239;
constexpr int32_t kSizeLine = 262;
constexpr int32_t kCommandLine = 274;

// Posted by the first paint: the console's popups are filled after it.
constexpr UINT kBuildMenusMessage = WM_APP + 0x31;

}  // namespace

DorvelDlg::Busy::~Busy() {
  // Scopes nest, and only the outermost one posts the close. It is posted rather than sent, so it
  // is handled after the current call has unwound.
  if (--dlg_.busy_ == 0 && dlg_.closePending_ && dlg_.m_hWnd) {
    dlg_.closePending_ = false;
    dlg_.PostMessage(WM_CLOSE);
  }
}

void DorvelDlg::RegisterWindowClass() {
  // The static makes the registration run once; further calls do nothing.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefDlgProcA;
    // A class that uses DefDlgProc must reserve these extra bytes, where the dialog manager keeps
    // its state.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = kClassName;
    return ::RegisterClassA(&wc) != 0;
  }();
  (void)registered;
}

DorvelDlg::DorvelDlg(std::unique_ptr<ConsoleDialogs> dialogs)
    : MainDeviceDlg(kTemplate, 1, kIcon), dialogs_(std::move(dialogs)) {
  for (const auto& entry : console_skin::kRegistered) SkinCache().AddBitmap(entry.bitmap, entry.mask);
}

DorvelDlg::~DorvelDlg() {
  // A window ended without its close still holds the console, whose prefs
  // ask this window for its place.
  DestroyConsole();
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
}

void DorvelDlg::CreateConsole(Control** root) {
  try {
    SetWindowPos(nullptr, 0, 0, console_layout::kMinWidth + NonClientWidth(),
                 console_layout::kHeight + NonClientHeight(), SWP_NOZORDER);
    auto* console = new DorvelConsole(*this, std::move(dialogs_));
    *root = console;
    console->Model().SetRenameBusPrompt(&renamePrompt_);
    console->SetHost(this);
    // Initialize calls back into this window for bounds and title, and those methods find the
    // console through Console(), so the root is set before this.
    console->Initialize();
    console->SetHost(this);
    accelerators_ = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kAccelerators));
  } catch (...) {
    // The start-up shows it once the dialog has ended; a console half made
    // is the window's to delete.
    initFailure_ = std::current_exception();
    // Ends the modal loop; RunMainDialog then finds the stored exception and rethrows it.
    EndDialog(IDABORT);
  }
}

// --- Window messages ---

void DorvelDlg::OnSize(UINT type, int cx, int cy) {
  MainDeviceDlg::OnSize(type, cx, cy);
  // A minimised window reports an empty client area, which must not reach the layout.
  if (DorvelConsole* console = Console(); console && type != SIZE_MINIMIZED)
    RunShowingFailures(kSourceFile, kSizeLine, [&] {
      console->SetSize({static_cast<int16_t>(cx), static_cast<int16_t>(cy)});
    });
}

void DorvelDlg::OnSizing(UINT edge, LPRECT rect) {
  MainDeviceDlg::OnSizing(edge, rect);
  DorvelConsole* console = Console();
  if (!console || !console->LaidOut()) return;
  const int fx = NonClientWidth();
  const int snapped = console->SnapWidth(rect->right - rect->left - fx);
  // The edge under the mouse moves and the opposite one stays. With a frame of 16, a rectangle
  // from 100 to 916 asks for a width of 800; if that snaps to 760, dragging the left edge puts it
  // at 140, and dragging the right edge puts it at 876.
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
    rect->left = rect->right - (snapped + fx);
  else
    rect->right = rect->left + snapped + fx;
}

void DorvelDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  MainDeviceDlg::OnGetMinMaxInfo(info);
  const int fx = NonClientWidth(), fy = NonClientHeight();
  // Largest and smallest size share one height, so the user can change only the width.
  info->ptMaxSize = {console_layout::kMaxWidth + fx, console_layout::kHeight + fy};
  info->ptMaxTrackSize = info->ptMaxSize;
  info->ptMinTrackSize = {console_layout::kMinWidth + fx, console_layout::kHeight + fy};
}

void DorvelDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  if (DorvelConsole* console = Console()) console->SurfaceHost().SetActive(state != WA_INACTIVE);
  MainDeviceDlg::OnActivate(state, other, minimized);
}

BOOL DorvelDlg::OnCmdMsg(UINT id, UINT code) {
  static const CommandEntry<DorvelDlg> kCommands[] = {
      {kCmdExit, kCmdExit, 0, &DorvelDlg::OnExit},
      {kCmdCopy, kCmdCopy, 0, &DorvelDlg::OnCopy},
      {kCmdPaste, kCmdPaste, 0, &DorvelDlg::OnPaste},
      {kCmdConfigureTalkback, kCmdConfigureTalkback, 0, &DorvelDlg::OnConfigureTalkback},
      {kCmdClearClips, kCmdClearClips, 0, &DorvelDlg::OnClearClips},
      {kCmdToggleTalkback, kCmdToggleTalkback, 0, &DorvelDlg::OnToggleTalkback},
      {kCmdToggleListenback, kCmdToggleListenback, 0, &DorvelDlg::OnToggleListenback},
  };
  return DispatchCommand(this, kCommands, id, code) || MainDeviceDlg::OnCmdMsg(id, code);
}

void DorvelDlg::RunCommand(const std::function<void()>& command) {
  Busy busy(*this);
  RunShowingFailures(kSourceFile, kCommandLine, command);
}

void DorvelDlg::RunOnConsole(void (DorvelConsole::*command)()) {
  // The console is looked up when the command runs, and without one the command does nothing.
  RunCommand([&] {
    if (DorvelConsole* console = Console()) (console->*command)();
  });
}

void DorvelDlg::OnExit() {
  // OnClose sees the Busy scope of this very command, so it only notes the close; the window goes
  // when the scope ends and posts WM_CLOSE again.
  RunCommand([&] { SendMessage(WM_CLOSE); });
}
void DorvelDlg::OnCopy() { RunOnConsole(&DorvelConsole::Copy); }
void DorvelDlg::OnPaste() { RunOnConsole(&DorvelConsole::Paste); }
void DorvelDlg::OnConfigureTalkback() { RunOnConsole(&DorvelConsole::ConfigureTalkback); }
void DorvelDlg::OnClearClips() { RunOnConsole(&DorvelConsole::ClearAllClips); }
void DorvelDlg::OnToggleTalkback() { RunOnConsole(&DorvelConsole::ToggleTalkback); }
void DorvelDlg::OnToggleListenback() { RunOnConsole(&DorvelConsole::ToggleListenback); }

void DorvelDlg::OnPaint() {
  MainDeviceDlg::OnPaint();
  if (menusPosted_ || !Console()) return;
  // Posted once in the window's life, so the first picture appears before the popups are filled.
  menusPosted_ = true;
  PostMessage(kBuildMenusMessage);
}

void DorvelDlg::BuildMenus() {
  if (DorvelConsole* console = Console()) {
    Busy busy(*this);
    RunShowingFailures(kSourceFile, kMenuRoutingLine, [&] { console->BuildMenusNow(); });
  }
}

void DorvelDlg::OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu) {
  // The user may open a menu before the posted message arrives. If the lists are already built,
  // this costs next to nothing.
  BuildMenus();
  MainDeviceDlg::OnInitMenuPopup(popup, index, systemMenu);
}

LRESULT DorvelDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBuildMenusMessage) return MainDeviceDlg::WindowProc(message, wParam, lParam);
  BuildMenus();
  return 0;
}

BOOL DorvelDlg::PreTranslateMessage(MSG* msg) {
  if (Console()) {
    Busy busy(*this);
    RunShowingFailures(kSourceFile, kMenuRoutingLine, [&] {
      DorvelConsole* console = Console();
      // Posted commands pass through here, sent ones don't. This is where the console gets the ids
      // that the window's own command table lacks.
      if (msg->message == WM_COMMAND && console) console->OnCommand(static_cast<UINT>(msg->wParam));
      // Console() is asked again, because the command above may have ended it.
      if (accelerators_ && Console()) ::TranslateAcceleratorA(m_hWnd, accelerators_, msg);
    });
  }
  return MainDeviceDlg::PreTranslateMessage(msg);
}

void DorvelDlg::OnClose() {
  if (busy_ > 0) {
    closePending_ = true;
    return;
  }
  MainDeviceDlg::OnClose();
}

void DorvelDlg::OnTimer(UINT_PTR id) {
  // A tick can run the console's idle pass, which may open a preset dialog with its own message
  // loop; a close arriving there has to wait.
  Busy busy(*this);
  MainDeviceDlg::OnTimer(id);
}

void DorvelDlg::OnLButtonDown(UINT flags, CPoint point) {
  Busy busy(*this);
  MainDeviceDlg::OnLButtonDown(flags, point);
}

void DorvelDlg::OnLButtonUp(UINT flags, CPoint point) {
  Busy busy(*this);
  MainDeviceDlg::OnLButtonUp(flags, point);
}

void DorvelDlg::OnMouseMove(UINT flags, CPoint point) {
  Busy busy(*this);
  MainDeviceDlg::OnMouseMove(flags, point);
}

void DorvelDlg::OnLButtonDblClk(UINT flags, CPoint point) {
  Busy busy(*this);
  MainDeviceDlg::OnLButtonDblClk(flags, point);
}

// --- ConsoleClient ---

void DorvelDlg::SetConsoleBounds(PackedPoint position, PackedSize size) {
  int x = position.x, y = position.y;
  // One negative coordinate resets both: (-5, 300) becomes (0, 0).
  if (x < 0 || y < 0) x = y = 0;
  DorvelConsole* console = Console();
  int width = size.width;
  if (console && console->LaidOut()) width = console->SnapWidth(width);
  SetWindowPos(nullptr, x, y, width + NonClientWidth(), size.height + NonClientHeight(), SWP_NOZORDER);
  // The client the window took, not the height asked for: the track
  // limits keep the height, and a root of another size would not paint.
  if (console) {
    CRect client;
    GetClientRect(&client);
    console->SetSize({static_cast<int16_t>(client.Width()), static_cast<int16_t>(client.Height())});
  }
}

// The size comes back without the frame, in the form SetConsoleBounds expects, which adds the
// frame again.
void DorvelDlg::GetConsoleRect(PackedPoint* position, PackedSize* size) {
  CRect window;
  GetWindowRect(&window);
  if (IsIconic()) {
    // Minimised, the window stands far off screen; its place is the
    // restored one.
    WINDOWPLACEMENT placement{};
    // Windows wants the length filled in before the call. If the call fails, the rectangle read
    // above is used.
    placement.length = sizeof placement;
    if (::GetWindowPlacement(m_hWnd, &placement)) window = placement.rcNormalPosition;
  }
  *position = {static_cast<int16_t>(window.left), static_cast<int16_t>(window.top)};
  *size = {static_cast<int16_t>(window.right - NonClientWidth() - window.left),
           static_cast<int16_t>(window.bottom - NonClientHeight() - window.top)};
}

CMenu* DorvelDlg::GetWindowMenu() { return GetMenu(); }

void DorvelDlg::SetTitle(const char* text) {
  if (!text) return;
  SetWindowText((std::string(kTitle) + " -" + text).c_str());
}

void DorvelDlg::ForwardMessage(uintptr_t a, uintptr_t, uintptr_t) {
  // The record belongs to the caller and is used only during this call.
  if (DorvelConsole* console = Console(); console && a)
    console->DeviceChanged(*reinterpret_cast<const DeviceRecord*>(a));
}
