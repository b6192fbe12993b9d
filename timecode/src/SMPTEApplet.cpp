/*
 * Ties the program's start, its window and the timecode console together. InitInstance lets a
 * single instance run, opens the window modally and ends the driver session once the window is
 * gone. The window makes the console in CreateConsole and then serves it as its ConsoleClient,
 * which is how the saved position reaches the window and the current one gets back into the prefs.
 */
#include "SMPTEApplet.h"

#include <memory>
#include <new>

#include "DriverSession.h"
#include "ErrorBoxes.h"
#include "HoradialResources.h"
#include "SMPTEConsole.h"

namespace {

// Open for the life of the process.
HANDLE g_runOnce = nullptr;

// Where the window's failure records say they come from.
constexpr char kAppSource[] = "SMPTEApplet";
constexpr char kWindowSource[] = "SMPTEAppletDlg";
constexpr int32_t kRunLine = 44;
constexpr int32_t kEndSessionLine = 48;
constexpr int32_t kSkinLine = 50;

}  // namespace

SMPTEApplet::SMPTEApplet() : MainDeviceDlg(kHoradialDialog, kSignInPosition, kHoradialIcon) {
  // The base class is constructed before this wrapper starts, so a failure in there leaves the
  // constructor instead of being handled here.
  RunShowingFailures(kWindowSource, kSkinLine, [&] {
    BitmapCache& cache = SkinCache();
    for (uint16_t plate : {10046, 10047})
      for (uint16_t mask = 10049; mask <= 10058; ++mask) cache.AddBitmap(plate, mask);
    cache.AddBitmap(10062, 10059);
    cache.AddBitmap(10063, 10060);
    cache.AddBitmap(10102, 10101);
    for (uint16_t id : {10039, 10040, 10042, 10043, 10044, 10045, 10048, 10061}) cache.AddBitmap(id);
  });
}

int32_t SMPTEApplet::WindowWidth() const { return NonClientWidth() + kHoradialClientWidth; }
int32_t SMPTEApplet::WindowHeight() const { return NonClientHeight() + kHoradialClientHeight; }

void SMPTEApplet::SetConsoleBounds(PackedPoint position, PackedSize) {
  // One negative coordinate is enough: (-5, 300) also goes to (0, 0).
  if (position.x < 0 || position.y < 0) position = {0, 0};
  MoveWindow(position.x, position.y, WindowWidth(), WindowHeight());
}

void SMPTEApplet::GetConsoleRect(PackedPoint* position, PackedSize* clientSize) {
  CRect window;
  GetWindowRect(&window);
  if (position) *position = {static_cast<int16_t>(window.left), static_cast<int16_t>(window.top)};
  if (clientSize)
    *clientSize = {static_cast<int16_t>(window.Width() - NonClientWidth()),
                   static_cast<int16_t>(window.Height() - NonClientHeight())};
}

void SMPTEApplet::CreateConsole(Control** root) {
  // Sized before the console exists, because its Layout may load the prefs and move the window to
  // the saved place.
  MoveWindow(0, 0, WindowWidth(), WindowHeight());
  // The unique_ptr deletes the console if Layout throws; the tree gets ownership only at the
  // release.
  std::unique_ptr<SMPTEConsole> console(new (std::nothrow) SMPTEConsole(nullptr, this));
  if (!console) throw kCnslUnknown;
  console->Layout();
  console->SetHost(this);
  *root = console.release();
}

BOOL SMPTEApp::InitInstance() {
  CWinApp::InitInstance();
  g_runOnce = CreateMutexA(nullptr, FALSE, kHoradialMutex);
  // Read straight after CreateMutexA, which also returns a handle when the name exists; a call in
  // between could overwrite the error code.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND running = FindWindowA(nullptr, kHoradialTitle)) SetForegroundWindow(running);
    return FALSE;
  }
  RunShowingFailures(kAppSource, kRunLine, [&] {
    SMPTEApplet window;
    m_pMainWnd = &window;
    // The window is a local, so m_pMainWnd must not outlive it. Declared after the window, this
    // guard is destroyed first, also when DoModal throws.
    struct Forget {
      CWnd*& main;
      ~Forget() { main = nullptr; }
    } forget{m_pMainWnd};
    window.DoModal();
  });
  // Comes after the block that owns the window, so that what the console still sends the driver
  // while closing precedes the end of the session.
  RunShowingFailures(kAppSource, kEndSessionLine, [] { EndApiSession(); });
  return FALSE;
}
