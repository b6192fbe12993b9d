// The timecode program's window and application: a skinned device window of
// fixed size that hosts the timecode console, and the single-instance start.
#pragma once
#include "ConsoleClient.h"
#include "MainDeviceDlg.h"
#include "mfc/app.h"

class SMPTEApplet : public MainDeviceDlg, public ConsoleClient {
 public:
  // Signs in with position notifications and registers the skin bitmaps; a
  // failed sign-in propagates.
  SMPTEApplet();

  // The window size for the fixed client area.
  int32_t WindowWidth() const;
  int32_t WindowHeight() const;

  // ConsoleClient: a negative x or y puts the window at (0, 0); the size
  // stays fixed whatever is asked.
  void SetConsoleBounds(PackedPoint position, PackedSize clientSize) override;
  void GetConsoleRect(PackedPoint* position, PackedSize* clientSize) override;
  CMenu* GetWindowMenu() override { return nullptr; }
  void SetTitle(const char*) override {}
  void ForwardMessage(uintptr_t, uintptr_t, uintptr_t) override {}

 protected:
  void CreateConsole(Control** root) override;
};

class SMPTEApp : public CWinApp {
 public:
  // Hands over to a running instance, or runs the window modally; shows the
  // failures and ends the driver session. Always FALSE: the program ends.
  BOOL InitInstance() override;
};

// The run-once mutex's name.
inline constexpr char kHoradialMutex[] = "ZELQFIREWIRESMPTERunOnceName";
