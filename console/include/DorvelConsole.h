// The root control of the mixer window. It owns the mixer model and every
// panel (LCD, twenty channel strips, master section, talkback panel, scroll
// bar, bus tabs) and the "&Device", "&Phones" and "&Control Surfaces"
// popups; it lays the panels out in steps of one strip, takes the model's
// bus-level news, runs the console's share of the heartbeat, handles the
// menu commands that are not the window's own, keeps the console prefs and
// reads and writes console settings files.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ConfigureTBLBDlg.h"
#include "ConsoleDialogs.h"
#include "ConsoleClient.h"
#include "ChannelStrip.h"
#include "DeviceMenu.h"
#include "DorvelConsoleClient.h"
#include "FWMediator.h"
#include "LCDDisplay.h"
#include "MainIdleHandler.h"
#include "MasterFader.h"
#include "MenuBar.h"
#include "MenuReads.h"
#include "PhonesAssignMenu.h"
#include "PlugInHost.h"
#include "PlugInsMenu.h"
#include "Prefs.h"
#include "ScrollBar.h"
#include "TabBtns.h"
#include "TalkbackConsole.h"

// Menu commands of the window's menu bar that the console handles.
enum ConsoleCommand : UINT {
  kCmdIncludeComputerOutput = 32774,
  kCmdSavePreset = 32775,
  kCmdLoadPreset = 32776,
  kCmdLoadFile = 32777,
  kCmdSaveFile = 32778,
  kCmdInactiveFileItem = 32779,  // the File menu's empty, greyed item
  kCmdPeakHoldOff = 32796,
  kCmdPeakHold2Seconds = 32797,
  kCmdPeakHold4Seconds = 32798,
  kCmdPeakHold10Seconds = 32799,
  kCmdPeakHold1Minute = 32800,
  kCmdPeakHold5Minutes = 32801,
  kCmdPeakHoldInfinite = 32802,
};

class DorvelConsole : public Control,
                      public BusClient,
                      public ScrollBarClient,
                      public DorvelConsoleClient,
                      public MainIdleHandler,
                      public MenuBar,
                      public Prefs {
 public:
  static constexpr char kPrefsName[] = "ZELQ FW Dorvel Prefs.prefs";
  static constexpr char kNotInSyncText[] = "DORVEL STATE IS NOT IN SYNC BECAUSE THE AUDIO STREAM IS NOT LOCKED";
  // Unlocked readings after a reload before the warning shows.
  static constexpr int32_t kNotInSyncPasses = 151;
  static constexpr int32_t kDefaultPeakHold = 1243;
  static constexpr int32_t kInfinitePeakHold = 0xFFFFFFF;
  static constexpr int32_t kBusNamePrefsLimit = 64;
  // Where the console's own failure records say they happened.
  static constexpr char kCoreIoFile[] = "I_FWCoreIO";
  static constexpr char kRefreshFile[] = "..\\I_FWCoreIO";
  static constexpr int32_t kNoDeviceLine = 179;
  static constexpr int32_t kClearClipsLine = 1235;

  // Builds the model (CnslError code 1 after its warning when no interface
  // offers the mixer), the panels and the popups, which it appends to the
  // window's menu bar. The window is not owned; dialogs null runs the real
  // dialogs.
  DorvelConsole(ConsoleClient& window, std::unique_ptr<ConsoleDialogs> dialogs = nullptr);
  // Leaves the model, deletes the columns, writes the prefs, then the rest.
  ~DorvelConsole() override;

  // Places everything, reads the prefs, shows the interface and loads the
  // plug-ins. Once, right after construction.
  void Initialize();
  // Fills the popups if their filling was left for later: the console's
  // first picture needs none of them, and the phones popup alone reads
  // ten names from the driver. The window calls this once its first
  // paint is out and before any popup opens; commands call it too.
  void BuildMenusNow();

  // Control
  void SetSize(PackedSize size) override;
  void Idle() override;
  void Draw(GraphicContext& gc) override;
  // The current bus into the model's copy buffer; the copy onto the bus.
  void Copy() override;
  void Paste() override;
  void ConfigureTalkback();
  // The talkback dialog follows a change of interface.
  void DeviceChanged(const DeviceRecord& record);
  void ClearAllClips();
  void ToggleTalkback();
  void ToggleListenback();

  // BusClient
  void RefreshLayout() override;
  void SetInputRange(int32_t first, int32_t visible, int32_t total) override;
  void SetMasterFader(uint32_t level) override;
  void SetMasterClip(uint32_t left, uint32_t right) override;
  void SetMasterMeters(uint32_t left, uint32_t right) override;
  void RefreshAll() override;
  void SetSoloActive(bool on) override;
  void ShowIncludeComputerOutput(bool on) override;
  void ShowTalkback(bool on) override;
  void ShowListenback(bool on) override;
  void ShowTalkbackLink(bool on) override;

  // ScrollBarClient
  void ScrollChanged(int32_t first) override;

  // DorvelConsoleClient: the console leaves the strips' news alone and
  // their values as they are.
  void StripTopChanged() override {}
  void StripTopActivated() override {}
  int32_t AdjustStripTopValue(int32_t value) override { return value; }

  // MainIdleHandler: the console's idle work runs on the heartbeat instead.
  void OnMainIdle() override {}

  // MenuBar
  bool IsEnabled(UINT id) override;
  bool OnCommand(UINT id) override;
  void RebuildMenus();
  void OnPeakHoldCommand(UINT id);
  // Applies a hold time (normalised to one of the menu's) to the menu marks
  // and every meter when it changed or the marks are stale.
  void SetPeakHold(int32_t ticks);

  // The client width the window may take now; the width itself before the
  // console is laid out.
  int16_t SnapWidth(int32_t requested) const;

  bool LaidOut() const { return laidOut_; }
  FWMediator& Model() { return *model_; }
  PlugInHost& SurfaceHost() { return *host_; }
  LCDDisplay& Lcd() { return lcd_; }
  ScrollBar& Scroller() { return scroll_; }
  TabBtns& Tabs() { return tabs_; }
  TalkbackConsole& Talkback() { return talkback_; }
  MasterFader& Master() { return master_; }
  size_t StripCount() const { return strips_.size(); }
  // Strip i shows the i-th visible input (strip 0 the first).
  ChannelStrip& Strip(size_t i) { return *strips_.at(i); }
  DeviceMenu& Devices() { return deviceMenu_; }
  PhonesAssignMenu& Phones() { return phonesMenu_; }
  PlugInsMenu& PlugIns() { return plugInsMenu_; }
  ConfigureTBLBDlg* TalkbackDialog() const { return talkbackDialog_.get(); }
  int32_t PeakHold() const { return peakHold_; }
  bool NotInSyncShown() const { return notInSyncShown_; }
  int32_t NotInSyncCountdown() const { return notInSyncCountdown_; }
  // 2 until the model first reports it.
  int32_t IncludeComputerOutput() const { return includeComputerOutput_; }
  // True once a re-enumeration found no interface: the window is closing.
  bool Closing() const { return closing_; }

  // The process-wide requests for the preset dialogs, taken by the next pass.
  static bool PendingLoad();
  static bool PendingSave();
  static void RequestPreset(bool load);
  static void ClearPendingForTest();

 protected:
  // Prefs
  void ReadBody(CStream& stream) override;
  void WriteBody(CStream& stream) override;

 private:
  void Construct();
  // Idle steps; false ends the pass.
  bool IdleDeviceList();
  bool IdlePresets();
  void IdlePoll();
  void PollAndRead();
  // Runs a pass of reads; true when it met an interface gone before its news.
  template <class Pass>
  bool NewsOfAGoneInterface(Pass&& pass);
  void ShowNotInSync(bool shown);
  void SelectCurrentBusAgain();
  void Place();
  // The strip's input meter holds peaks that long, starting from none.
  static void RestartMeter(ChannelStrip& strip, int64_t holdTicks);
  void LoadFile();
  void SaveFile();
  ConsoleDialogs& Dialogs();
  void RemoveMenusFromBar();

  ConsoleClient& window_;
  std::unique_ptr<ConsoleDialogs> dialogs_;
  std::unique_ptr<FWMediator> model_;
  std::unique_ptr<PlugInHost> host_;
  LCDDisplay lcd_{this};
  MasterFader master_;
  TalkbackConsole talkback_;
  ScrollBar scroll_;
  TabBtns tabs_;
  MenuReads menuReads_{*model_};
  // From construction to the end of Initialize: the tabs and the prefs
  // each read the phones destination.
  std::optional<MenuReads::Batch> startUpReads_;
  std::optional<FWCoreDevice::NameBatch> startUpNames_;
  DeviceMenu deviceMenu_;
  PhonesAssignMenu phonesMenu_;
  PlugInsMenu plugInsMenu_;
  std::vector<std::unique_ptr<ChannelStrip>> strips_;
  std::unique_ptr<ConfigureTBLBDlg> talkbackDialog_;
  // Until BuildMenusNow first runs, a rebuild of the popups only marks
  // them stale.
  bool menusLater_ = true;
  bool menusStale_ = false;
  PackedSize size_{};
  bool laidOut_ = false;
  bool notInSyncShown_ = false;
  bool peakMarksStale_ = true;
  bool closing_ = false;
  int32_t peakHold_ = kDefaultPeakHold;
  int32_t includeComputerOutput_ = 2;
  int32_t notInSyncCountdown_ = 0;
};
