// The mixer console's window: the skinned dialog that registers the
// console's skin, creates the root control, sizes itself in steps of one
// strip, routes menu commands and accelerators to the console and is the
// console's ConsoleClient.
#pragma once
#include <exception>
#include <functional>
#include <memory>

#include "ConsoleClient.h"
#include "ConsoleDialogs.h"
#include "DorvelConsole.h"
#include "MainDeviceDlg.h"
#include "ModalRenamePrompt.h"

class DorvelDlg : public MainDeviceDlg, public ConsoleClient {
 public:
  static constexpr UINT kTemplate = 102;
  static constexpr UINT kMenu = 133;
  static constexpr UINT kAccelerators = 134;
  static constexpr UINT kIcon = 128;
  static constexpr char kTitle[] = "Tavelorn";
  // The window class of the console's window, so that another instance
  // finds it whatever its title says.
  static constexpr char kClassName[] = "DorvelConsoleWindow";

  // Commands of the window's own message map.
  enum Command : UINT {
    kCmdExit = 32773,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
    kCmdConfigureTalkback = 32782,
    kCmdClearClips = 32792,
    kCmdToggleTalkback = 32789,
    kCmdToggleListenback = 32790,
  };

  // Signs the program in as the mixer's client and registers the skin;
  // dialogs null runs the real preset and file dialogs.
  explicit DorvelDlg(std::unique_ptr<ConsoleDialogs> dialogs = nullptr);
  ~DorvelDlg() override;

  // Registers the window class of kClassName (once per process).
  static void RegisterWindowClass();

  DorvelConsole* Console() const { return static_cast<DorvelConsole*>(Root()); }
  // What stopped the console's creation, for the program's start-up to show.
  std::exception_ptr InitFailure() const { return initFailure_; }

  BOOL PreTranslateMessage(MSG* msg) override;

  // ConsoleClient
  void SetConsoleBounds(PackedPoint position, PackedSize clientSize) override;
  void GetConsoleRect(PackedPoint* position, PackedSize* clientSize) override;
  CMenu* GetWindowMenu() override;
  void SetTitle(const char* text) override;
  void ForwardMessage(uintptr_t a, uintptr_t b, uintptr_t c) override;

 protected:
  void CreateConsole(Control** root) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSizing(UINT edge, LPRECT rect) override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
  BOOL OnCmdMsg(UINT id, UINT code) override;
  // Deferred while a handler of this window runs (a dialog or menu of the
  // console may be open below it); it closes once that handler returns.
  void OnClose() override;
  void OnTimer(UINT_PTR id) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  // The first paint, once out, posts the filling of the console's popups.
  void OnPaint() override;
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Counts the window's handlers on the stack; the last one out closes a
  // window whose close came meanwhile.
  class Busy {
   public:
    explicit Busy(DorvelDlg& dlg) : dlg_(dlg) { ++dlg_.busy_; }
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    DorvelDlg& dlg_;
  };

  // The window's commands; each does nothing without the console.
  void OnExit();
  void OnCopy();
  void OnPaste();
  void OnConfigureTalkback();
  void OnClearClips();
  void OnToggleTalkback();
  void OnToggleListenback();
  // Runs a command with the window busy, showing what it throws.
  void RunCommand(const std::function<void()>& command);
  void RunOnConsole(void (DorvelConsole::*command)());
  void BuildMenus();

  std::unique_ptr<ConsoleDialogs> dialogs_;
  // The "Edit Bus Name" dialog a double-click on a bus tab asks the model
  // for; it outlives the console.
  ModalRenamePrompt renamePrompt_;
  HACCEL accelerators_ = nullptr;
  std::exception_ptr initFailure_;
  int busy_ = 0;
  bool closePending_ = false;
  bool menusPosted_ = false;
};
