// The class library's application object and the program's entry.
//
// A program has one CWinApp object, usually a static one; its main is
//   int main(int argc, char** argv) { return AfxMain(argc, argv); }
// which runs InitInstance and, when that answers TRUE, the message loop
// until the main window is gone.
#pragma once
#include <string>

#include "mfc/wnd.h"

class CWinApp {
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The program's start: TRUE runs the message loop, FALSE ends the program.
  virtual BOOL InitInstance();
  // The program's end; answers the exit code.
  virtual int ExitInstance();
  // The message loop, until WM_QUIT (which comes when the main window is
  // destroyed); answers ExitInstance().
  virtual int Run();
  // Every message the loop takes goes first to the PreTranslateMessage of
  // its window and that window's parents, then, when it is not for the main
  // window's family, to the main window's.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Idle work when the queue is empty; TRUE asks for more.
  virtual BOOL OnIdle(LONG count);

  HICON LoadIcon(UINT id) const;
  HICON LoadStandardIcon(LPCSTR name) const { return ::LoadIconA(nullptr, name); }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszAppName = nullptr;
  LPSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 private:
  friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
  friend class CWnd;
  std::string appName_;
  std::string commandLine_;
  bool running_ = false;
  int exitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// Where dialogs, menus and strings of the class library are looked up.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE module);
LPCSTR AfxGetAppName();
void AfxEnableControlContainer();
// A message box with the application's name as caption.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
// Runs the application object; answers the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
// AfxWinMain with the program's own module and its arguments as the command
// line (quoted where they hold blanks).
int AfxMain(int argc, char** argv);
// AfxMain of a program that can be run for its picture: with "--screenshot
// FILE" it runs headless and pictures its main window or the box in front
// (zelq/screenshot.h).
int AfxMainPictured(int argc, char** argv);

// What a modal loop does with a message before dispatching it: the
// PreTranslateMessage walk from its window up to stop (the dialog), then
// stop's when the message is for a window outside it.
BOOL AfxPreTranslateMessage(MSG* msg, CWnd* stop);
