/*
 * Ties the mixer model to the controls of the main window and to its menu bar. The constructor
 * builds the model, strips and popups, and Initialize then lays the controls out, loads the prefs
 * and lets plug-ins in. From there the model calls back through the BusClient methods, which hand
 * values to the master section, talkback panel, scroll bar and strips, while user commands travel
 * the other way into the model. Menu lists are put off until BuildMenusNow, and preset commands
 * only leave a request for the idle pass.
 */
#include "DorvelConsole.h"

#include <algorithm>

#include "ApiRequests.h"
#include "CFString.h"
#include "CnslError.h"
#include "ConsoleLayout.h"
#include "ConsoleSettingsFile.h"
#include "ConsoleSkin.h"
#include "MouseHoldOff.h"
#include "NoDeviceWarning.h"
#include "SkinResources.h"

namespace {

// The width is taken off the window's width, but the height is used as it stands: a window 965
// wide gets a display of 800 by 79.
constexpr PackedSize kLcdHeightLess{165, 79};
constexpr int16_t kMasterInset = 115;
constexpr int16_t kPanelTop = 79;
constexpr int16_t kStripLeft = 12;
constexpr int16_t kStripBottomTop = 169;
constexpr PackedPoint kScrollAt{11, 153};
// The scroll track is this much shorter than the strips it spans.
constexpr int32_t kScrollShorter = 31;
constexpr PackedPoint kTabsAt{0, 454};
constexpr int16_t kBackgroundRightInset = 900;
// Peaks are not followed for this long after a meter restarts.
constexpr int64_t kMeterRestartPause = 15;

int16_t StripX(size_t i) {
  return static_cast<int16_t>(kStripLeft + console_layout::kStripPitch * static_cast<int32_t>(i));
}

const char* const kPopupTitles[] = {"&Device", "&Phones", "&Control Surfaces"};

// The model is given this object's address, so it has static storage and outlives the console.
NoDeviceWarning noDeviceWarning;

}  // namespace

DorvelConsole::DorvelConsole(ConsoleClient& window, std::unique_ptr<ConsoleDialogs> dialogs)
    : Control(nullptr),
      MenuBar(window.GetWindowMenu()),
      Prefs(kPrefsName, 1, 0),
      window_(window),
      dialogs_(dialogs ? std::move(dialogs) : NewProgramDialogs()),
      model_(std::make_unique<FWMediator>(&noDeviceWarning, &MouseHoldOff::ForModel())),
      host_(std::make_unique<PlugInHost>(*model_)),
      master_(this, model_.get()),
      talkback_(this, *model_),
      scroll_(this, this),
      tabs_(this, model_.get()),
      deviceMenu_(*model_, &menuReads_),
      phonesMenu_(*model_, &menuReads_),
      plugInsMenu_(*host_) {
  // Both outlast the constructor: Initialize drops them as its last step, and Idle does so if
  // Initialize was cut short.
  startUpReads_.emplace(menuReads_);
  startUpNames_.emplace(*model_);
  menuReads_.TakeModelDevices();
  try {
    for (int32_t i = 0; i < console_layout::kStrips; ++i)
      strips_.push_back(std::make_unique<ChannelStrip>(this, this, model_.get()));
    model_->SetBusClient(this);
    MB_Menu* const popups[] = {&deviceMenu_, &phonesMenu_, &plugInsMenu_};
    for (size_t i = 0; i < std::size(popups); ++i) {
      // A popup that is already a handler is skipped, so it doesn't land on the bar twice.
      const bool added = std::find(Handlers().begin(), Handlers().end(), popups[i]) != Handlers().end();
      if (added) continue;
      AddHandler(popups[i]);
      if (CMenu* bar = WindowMenu())
        bar->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popups[i]->GetSafeHmenu()), kPopupTitles[i]);
    }
    RebuildMenus();
  } catch (...) {
    // The destructor doesn't run for an object whose constructor threw, so the client pointer and
    // the popups on the window's bar are taken back here.
    model_->SetBusClient(nullptr);
    RemoveMenusFromBar();
    throw;
  }
  SetHoveredControl(this);
}

DorvelConsole::~DorvelConsole() {
  // Nothing the model or a plug-in does from here on may reach a strip.
  model_->SetBusClient(nullptr);
  model_->ClearChannelClients();
  strips_.clear();
  // Writing the prefs reads the scroll bar, the model and the window's rectangle, so all three
  // must still be alive here.
  Save();
  talkbackDialog_.reset();
  RemoveMenusFromBar();
}

// The popups die with the console; the window's menu bar must not keep them.
void DorvelConsole::RemoveMenusFromBar() {
  CMenu* bar = WindowMenu();
  if (!bar) return;
  // Positions are walked from the end, so a removal doesn't shift those still to be visited.
  // RemoveMenu only detaches a popup; it doesn't destroy it.
  for (MB_Menu* menu : Handlers())
    for (int i = static_cast<int>(bar->GetMenuItemCount()) - 1; i >= 0; --i)
      if (::GetSubMenu(bar->GetSafeHmenu(), i) == menu->GetSafeHmenu())
        bar->RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
  // Windows doesn't repaint a menu bar by itself when its items change.
  if (HWND owner = Control::Host() ? Control::Host()->GetWindowHandle() : nullptr) ::DrawMenuBar(owner);
}

ConsoleDialogs& DorvelConsole::Dialogs() { return *dialogs_; }

void DorvelConsole::Initialize() {
  FlyOverSink* sink = &lcd_;
  SetSink(sink);
  lcd_.SetSink(sink);
  // laidOut_ is still false, so this call places the display alone. The talkback panel and the
  // master section get their places when SetSize calls Place again.
  Place();
  master_.Layout(sink, {0, 0});
  talkback_.Setup(sink, {0, 0});
  // Sized for ten strips to begin with; SetInputRange fits it to the number really shown.
  scroll_.Setup(sink, kScrollAt, static_cast<int16_t>(console_layout::kStripPitch * 10 - kScrollShorter));
  tabs_.Setup(sink, kTabsAt);
  for (size_t i = 0; i < strips_.size(); ++i) {
    strips_[i]->Top().Setup(sink, {StripX(i), kPanelTop});
    strips_[i]->Bottom().Setup(sink, {StripX(i), kStripBottomTop});
  }
  // Must come before Load: SetSize does nothing and SnapWidth doesn't snap while this is false, so
  // the saved width would be lost on the controls.
  laidOut_ = true;
  Load();
  RefreshAll();
  host_->LoadPlugIns();
  RefreshLayout();
  startUpNames_.reset();
  startUpReads_.reset();
}

void DorvelConsole::Place() {
  const int16_t w = size_.width;
  lcd_.SetPosition({0, 0});
  lcd_.SetSize({static_cast<int16_t>(w - kLcdHeightLess.width), kLcdHeightLess.height});
  if (laidOut_) {
    talkback_.SetPosition({static_cast<int16_t>(w - kLcdHeightLess.width), 0});
    master_.SetPosition({static_cast<int16_t>(w - kMasterInset), kPanelTop});
  }
}

int16_t DorvelConsole::SnapWidth(int32_t requested) const {
  if (!laidOut_) return static_cast<int16_t>(requested);
  return console_layout::SnapWidth(model_->InputCount(), requested);
}

void DorvelConsole::SetSize(PackedSize size) {
  if (!laidOut_) return;
  Control::SetSize(size);
  size_ = size;
  // The division drops the remainder, so a strip that would fit only in part is not counted.
  model_->SetVisibleInputs(model_->FirstVisibleInput(),
                           (size.width - console_layout::kFixedWidth) / console_layout::kStripPitch);
  Place();
  Redraw();
}

void DorvelConsole::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(console_skin::kStripsBackground, {0, kPanelTop});
  // Anchored to the right edge: in a window 700 wide the image starts at x = -200 and its left
  // part is out of view.
  gc.DrawImageByKey(console_skin::kBottomBar, {static_cast<int16_t>(size_.width - kBackgroundRightInset), kTabsAt.y});
}

void DorvelConsole::ScrollChanged(int32_t first) { model_->SetVisibleInputs(first, model_->VisibleInputCount()); }

// --- BusClient ---

void DorvelConsole::RefreshLayout() {
  // Held to the end of the method, so that the menu rebuild below falls within the batch too.
  MenuReads::Batch reads(menuReads_);
  PackedPoint at;
  PackedSize size;
  window_.GetConsoleRect(&at, &size);
  // Handing the window its own rectangle makes it snap the width afresh, which matters when the
  // number of inputs has changed.
  window_.SetConsoleBounds(at, size);
  RebuildMenus();
}

// Maps a window of inputs onto the fixed strips. With first = 4 and visible = 10, strip 0 shows
// input 4 and strip 9 shows input 13; strips from 10 on are hidden and given kNoInput.
void DorvelConsole::SetInputRange(int32_t first, int32_t visible, int32_t total) {
  FWCoreDevice::NameBatch names(*model_);
  // Old links go first, or an input scrolled out of view would keep feeding a strip that now shows
  // another one.
  model_->ClearChannelClients();
  for (int32_t j = 0; j < static_cast<int32_t>(strips_.size()); ++j) {
    ChannelStrip& strip = *strips_[static_cast<size_t>(j)];
    const bool shown = j < visible;
    const int32_t input = shown ? first + j : ChannelStripTop::kNoInput;
    if (shown) model_->SetChannelClient(input, &strip);
    strip.Top().SetVisible(shown);
    strip.Bottom().SetVisible(shown);
    strip.Top().SetInput(input);
    strip.Bottom().SetInput(input);
    // The last visible strip gets its own background, unless it is also the first.
    strip.Bottom().SetBackground(j >= 1 && j == visible - 1 ? console_skin::kStripBottomLast
                                                            : console_skin::kStripBottom);
  }
  const bool scrolling = visible < total;
  scroll_.SetVisible(scrolling);
  scroll_.LeftArrow().SetVisible(scrolling);
  scroll_.RightArrow().SetVisible(scrolling);
  const int32_t pixels = console_layout::kStripPitch * visible;
  // Never below zero, even if more strips than inputs are visible. With 18 inputs and 10 visible
  // the maximum is 8, so a first of 12 gives position 8.
  const int32_t maximum = std::max(total - visible, 0);
  const int32_t position = std::min(first, maximum);
  scroll_.SetSize({static_cast<int16_t>(pixels - kScrollShorter), ScrollBar::kHeight});
  scroll_.SetRange(pixels, maximum, visible);
  // The value is left alone only while the user drags the thumb and it already stands at this
  // position.
  if (position != scroll_.Value() || scroll_.CurrentMode() != ScrollBar::kDragging) scroll_.SetValue(position);
  scroll_.Redraw();
  RefreshAll();
}

void DorvelConsole::SetMasterFader(uint32_t level) { master_.SetMasterFader(level); }
void DorvelConsole::SetMasterClip(uint32_t left, uint32_t right) { master_.SetMasterClip(left, right); }
void DorvelConsole::SetMasterMeters(uint32_t left, uint32_t right) { master_.SetMasterMeters(left, right); }
void DorvelConsole::SetSoloActive(bool on) { master_.SetSoloActive(on); }

void DorvelConsole::RefreshAll() {
  // The lines below need a current device, so an empty list ends in an exception before anything
  // is changed.
  if (model_->DeviceCount() == 0) throw CnslError(kRefreshFile, kNoDeviceLine, kCnslNoDevice);
  const DeviceRecord record = model_->GetCurrentDevice();
  window_.SetTitle(record.name);
  // The window gets the address of a local record, valid only during this call. It hands the
  // record straight back to DeviceChanged.
  window_.ForwardMessage(reinterpret_cast<uintptr_t>(&record), 0, 0);
  // Makes the next call redo the tick and restart the meters although the time itself is the same.
  peakMarksStale_ = true;
  SetPeakHold(peakHold_);
  master_.UpdateForBus();
  tabs_.Refresh();
  RebuildMenus();
}

void DorvelConsole::ShowIncludeComputerOutput(bool on) {
  if (static_cast<int32_t>(on) == includeComputerOutput_) return;
  includeComputerOutput_ = on;
  if (CMenu* bar = WindowMenu()) bar->CheckMenuItem(kCmdIncludeComputerOutput, on ? MF_CHECKED : MF_UNCHECKED);
}

void DorvelConsole::ShowTalkback(bool on) { talkback_.ShowTalkback(on); }
void DorvelConsole::ShowListenback(bool on) { talkback_.ShowListenback(on); }
void DorvelConsole::ShowTalkbackLink(bool on) { talkback_.ShowTalkbackLink(on); }

// --- Commands ---

void DorvelConsole::Copy() { model_->CopyBusSettings(); }
void DorvelConsole::Paste() { model_->PasteBusSettings(); }

void DorvelConsole::ConfigureTalkback() {
  // Once created, the dialog is kept and shown again, until the console is destroyed.
  if (talkbackDialog_)
    talkbackDialog_->ShowAgain();
  else
    talkbackDialog_ = std::make_unique<ConfigureTBLBDlg>(*model_);
}

void DorvelConsole::DeviceChanged(const DeviceRecord& record) {
  // RefreshAll sends the record on every refresh, so the dialog is told only when the id is a
  // different one.
  if (talkbackDialog_ && talkbackDialog_->DeviceId() != record.deviceId)
    talkbackDialog_->DeviceChanged(record.deviceId);
}

void DorvelConsole::RestartMeter(ChannelStrip& strip, int64_t holdTicks) {
  strip.Bottom().Fader().Meter().RestartHold(holdTicks, kMeterRestartPause);
}

void DorvelConsole::ClearAllClips() {
  for (auto& strip : strips_) RestartMeter(*strip, peakHold_);
  master_.SetHoldTime(peakHold_);
  const uint64_t device = model_->GetCurrentDevice().deviceId;
  CnslCallChecked(CnslException(kCoreIoFile, kClearClipsLine),
                  [&](ApiStatus* status) { ::ClearClips(status, device); });
}

void DorvelConsole::ToggleTalkback() { model_->SetTalkback(!model_->GetTalkback()); }
void DorvelConsole::ToggleListenback() { model_->SetListenback(!model_->GetListenback()); }

// --- Menus ---

void DorvelConsole::RebuildMenus() {
  // During start-up requests are only noted; however many arrive, BuildMenusNow fills the lists
  // once.
  if (menusLater_) {
    menusStale_ = true;
    return;
  }
  for (MB_Menu* menu : Handlers()) menu->Rebuild();
}

void DorvelConsole::BuildMenusNow() {
  menusLater_ = false;
  if (!menusStale_) return;
  menusStale_ = false;
  // What the start-up would have listed: the interfaces as the model has
  // them, each destination name read once.
  MenuReads::Batch reads(menuReads_);
  menuReads_.TakeModelDevices();
  for (MB_Menu* menu : Handlers()) menu->Rebuild();
}

bool DorvelConsole::IsEnabled(UINT id) {
  // The popups must be filled first, since a handler can only recognise ids it has already listed.
  BuildMenusNow();
  if (MenuBar::IsEnabled(id)) return true;
  if (id == kCmdIncludeComputerOutput) return model_->BusCount() > 2;
  // The test depends on the numeric order of the ids, so renumbering them changes which items are
  // enabled.
  return id >= kCmdSavePreset && id <= kCmdSaveFile;
}

bool DorvelConsole::OnCommand(UINT id) {
  BuildMenusNow();
  if (MenuBar::OnCommand(id)) return true;
  switch (id) {
    case kCmdIncludeComputerOutput: {
      const bool on = includeComputerOutput_ == 0;
      model_->SetIncludeComputerOutput(on);
      ShowIncludeComputerOutput(on);
      return true;
    }
    case kCmdSavePreset:
      // Only sets a flag. The dialog opens in a later idle pass, after this command has returned.
      RequestPreset(false);
      return true;
    case kCmdLoadPreset:
      RequestPreset(true);
      return true;
    case kCmdLoadFile:
      LoadFile();
      return true;
    case kCmdSaveFile:
      SaveFile();
      return true;
    default:
      break;
  }
  if (id >= kCmdPeakHoldOff && id <= kCmdPeakHoldInfinite) {
    OnPeakHoldCommand(id);
    return true;
  }
  return false;
}

namespace {

// Counted in sixtieths of a second: 120 is 2 seconds and 3600 is 1 minute. The order must be that
// of the peak hold command ids, because the index is the id less kCmdPeakHoldOff.
constexpr int32_t kPeakHoldTimes[] = {0, 120, 240, 600, 3600, 18000, DorvelConsole::kInfinitePeakHold};

}  // namespace

void DorvelConsole::OnPeakHoldCommand(UINT id) {
  if (id < kCmdPeakHoldOff || id > kCmdPeakHoldInfinite) return;
  const int32_t t = kPeakHoldTimes[id - kCmdPeakHoldOff];
  if (t != peakHold_) SetPeakHold(t);
}

// Also takes values from the prefs file, so a time not in the table becomes 240: a stored 500 ends
// up ticking "4 Seconds", at index 2.
void DorvelConsole::SetPeakHold(int32_t t) {
  const int32_t* found = std::find(std::begin(kPeakHoldTimes), std::end(kPeakHoldTimes), t);
  if (found == std::end(kPeakHoldTimes)) {
    t = 240;
    found = std::find(std::begin(kPeakHoldTimes), std::end(kPeakHoldTimes), t);
  }
  if (t != peakHold_) {
    peakHold_ = t;
    peakMarksStale_ = true;
  }
  CMenu* bar = WindowMenu();
  // Idle passes call this again and again, so without the early return the meters would restart
  // each time. If there is no menu bar yet, the stale flag stays set and a later call does the
  // work.
  if (!peakMarksStale_ || !bar) return;
  peakMarksStale_ = false;
  for (UINT id = kCmdPeakHoldOff; id <= kCmdPeakHoldInfinite; ++id) bar->CheckMenuItem(id, MF_UNCHECKED);
  bar->CheckMenuItem(kCmdPeakHoldOff + static_cast<UINT>(found - std::begin(kPeakHoldTimes)), MF_CHECKED);
  for (auto& strip : strips_) RestartMeter(*strip, t);
  master_.SetHoldTime(t);
}

// --- Console settings files ---

void DorvelConsole::LoadFile() {
  Dialogs().WithSettingsFile(true, [&](CStream& stream) { console_file::Load(*model_, stream); });
}

void DorvelConsole::SaveFile() {
  Dialogs().WithSettingsFile(false, [&](CStream& stream) { console_file::Save(*model_, stream); });
}
