/*
 * Keeps the timecode panel and the driver in step. Layout places the widgets, loads the prefs and
 * reads every setting once; after that Idle does the work on each heartbeat. A user's choice goes
 * to the driver first and raises a driver flag, and the next Idle that sees a flag re-reads all
 * settings, so the panel ends up showing the driver's answer rather than the request. The indices
 * and ids remembered by the refresh methods are what the menus use to check the current entry and
 * to translate a choice.
 */
#include "SMPTEConsole.h"

#include <cmath>
#include <cstring>
#include <string>

#include "CFString.h"
#include "CStream.h"
#include "DriverFlags.h"
#include "HoradialResources.h"
#include "NoDeviceWarning.h"
#include "Ticks.h"
#include "windows.h"

namespace {

constexpr uint16_t kBackgroundWithLevel = 10042;
constexpr uint16_t kBackgroundWithoutLevel = 10043;
constexpr int32_t kFrameRateCodes[] = {2400, 2500, 2997, 3000};
constexpr size_t kClockNameSize = 256;
// One less than the buffer, which is zeroed before use, so the name stays terminated even if all
// 255 characters are filled.
constexpr int32_t kClockNameCapacity = 255;
constexpr int32_t kOwnerNameSize = 64;

// Shows text as the popup's caption.
void SetCaptionText(PopupBtn& popup, const char* text) {
  CFString* caption = CFString::Create(text);
  popup.SetCaption(caption);
  CFString::Release(caption);
}

void AppendText(PopupBtn& popup, const char* text, bool checked) {
  CFString* item = CFString::Create(text);
  popup.AppendItem(item, checked);
  CFString::Release(item);
}

// In states 1 and 3 Idle takes a new reader position; in the others the last one stays.
bool ReaderLocked(uint32_t state) { return state == 1 || state == 3; }

// At namespace scope because the console hands its address to the core device, which is
// constructed before the console's own members.
NoDeviceWarning noDeviceWarning;

}  // namespace

int32_t RateCodeOf(uint32_t index) { return index < std::size(kFrameRateCodes) ? kFrameRateCodes[index] : 0; }

void MakeClockLabel(const char* name, char (&label)[64]) {
  const char* suffix = " / Internal";
  if (std::strstr(name, "ADAT 9-Pin")) suffix = " / ADAT";
  // Starts a new test rather than continuing the one above, so a later match overrides ADAT: a
  // name holding both "ADAT 9-Pin" and "Video" ends in " / SMPTE".
  if (std::strstr(name, "ADAT Optical"))
    suffix = " / Internal";
  else if (std::strstr(name, "SMPTE") || std::strstr(name, "Video"))
    suffix = " / SMPTE";
  // The suffix tells the sources apart, so the name gives way.
  const size_t suffixLength = std::strlen(suffix);
  // With " / Internal", 11 characters, the name keeps at most 64 - 1 - 11 = 52, and 52 + 11 plus
  // the terminator fill the label exactly.
  const size_t nameLength = strnlen(name, sizeof label - 1 - suffixLength);
  std::memcpy(label, name, nameLength);
  std::memcpy(label + nameLength, suffix, suffixLength + 1);
}

// Each row holds the rate index, the count-format index and the menu text. RefreshFrameRate sets
// frameRateIndex_ to fixed row numbers, so rows cannot be reordered here alone. Rows 2 and 3 run
// at the same rate and differ only in how frames are counted.
const std::array<SMPTEConsole::FrameRateRow, 5> SMPTEConsole::kFrameRates = {{
    {0, 0, "24 fps"},
    {1, 1, "25 fps"},
    {2, 2, "29.97 fps Drop"},
    {2, 3, "29.97 fps Non-Drop"},
    {3, 3, "30 fps"},
}};

// The times must ascend here and in kClockTimes, since ChooseFreewheel steps through neighbouring
// rows to find a long enough or short enough one. As an unsigned number the infinite entry is the
// largest.
const std::array<SMPTEConsole::TimeRow, 9> SMPTEConsole::kAddressTimes = {{
    {0, "none"},
    {100, "0.1 second"},
    {200, "0.2 second"},
    {500, "0.5 second"},
    {1000, "1 second"},
    {2000, "2 seconds"},
    {5000, "5 seconds"},
    {10000, "10 seconds"},
    {0xFFFFFFFFu, "infinite"},
}};

const std::array<SMPTEConsole::TimeRow, 10> SMPTEConsole::kClockTimes = {{
    {0, "none"},
    {1000, "1 second"},
    {2000, "2 seconds"},
    {5000, "5 seconds"},
    {10000, "10 seconds"},
    {30000, "30 seconds"},
    {60000, "1 minute"},
    {120000, "2 minutes"},
    {300000, "5 minutes"},
    {0xFFFFFFFFu, "infinite"},
}};

SMPTEConsole::SMPTEConsole(Control* parent, ConsoleClient* window)
    : FWCoreDevice(kFeatureTimecode, &noDeviceWarning),
      Control(parent),
      Prefs(kPrefsName, 0, 1),
      lastUpdate_(Ticks()),
      window_(window) {}

SMPTEConsole::~SMPTEConsole() {
  Save();
  try {
    // Closing right after a click on Stop Freewheel would otherwise leave the driver with both
    // times at zero.
    RestoreFreewheel();
  } catch (...) {
    // The driver is gone or refuses: there is nobody left to tell.
  }
  clocks_.clear();
}

void SMPTEConsole::Layout() {
  SetPosition({0, 0});
  SetSize(kPanelSize);
  reader.Setup(nullptr, {10, 20});
  generator.Setup(nullptr, {244, 20});
  tachLamp.Setup(nullptr, {11, 74});
  clockLamp.Setup(nullptr, {69, 74});
  addressLamp.Setup(nullptr, {127, 74});
  freewheelLamp.Setup(nullptr, {185, 74});
  generatorTachLamp.Setup(nullptr, {420, 74});
  level.SetPosition({260, 72});
  level.SetSize(SmpteLevelKnob::kSize);
  source.Setup(nullptr, {115, 117}, 119);
  freewheelAddress.Setup(nullptr, {115, 141}, 119);
  freewheelClock.Setup(nullptr, {115, 165}, 119);
  stopFreewheel.Setup(nullptr, {209, 190});
  destination.Setup(nullptr, {348, 117}, 119);
  stripe.Setup(nullptr, {442, 150});
  regenerate.Setup(nullptr, {442, 170});
  mode2.Setup(nullptr, {442, 190});
  clock.Setup(nullptr, {87, 234}, 195);
  frameRate.Setup(nullptr, {365, 234}, 102);
  mode2.SetVisible(false);
  level.SetVisible(false);
  // Until this is set Idle returns at once, so no heartbeat works on controls that have no place
  // yet.
  laidOut_ = true;
  // Without usable prefs, the negative position asks the window for its default place.
  if (!Load() && window_) window_->SetConsoleBounds({-100, -100}, kPanelSize);
  RefreshAll();
  Redraw();
}

void SMPTEConsole::Draw(GraphicContext& gc) {
  gc.DrawImageByKey(levelShown_ ? kBackgroundWithLevel : kBackgroundWithoutLevel, {0, 0});
}

void SMPTEConsole::RefreshAll() {
  // Cleared before the settings are read, so that a change flagged during the reading is still
  // there for the next heartbeat.
  ClearDriverFlagsButDeviceBits();
  RefreshFrameRate();
  RefreshFreewheel();
  RefreshSource();
  RefreshDestination();
  RefreshClockList();
  RefreshGeneratorButtons();
}

void SMPTEConsole::RefreshFrameRate() {
  const uint32_t format = GetFrameCountFormat();
  const uint32_t rate = GetFrameRate();
  const bool dropFrame = rate == 2 && format == 2;
  reader.SetDropFrame(dropFrame);
  generator.SetDropFrame(dropFrame);
  // The start time can hold no frame the count format does not number.
  generator.SetFrameRateCode(RateCodeOf(format));
  // The count format picks the row, and the rate matters only for format 3: rate 2 gives row 3,
  // 29.97 non-drop, any other rate row 4, 30 fps. Unknown formats fall to 24 fps.
  switch (format) {
    case 1:
      frameRateIndex_ = 1;
      break;
    case 2:
      frameRateIndex_ = 2;
      break;
    case 3:
      frameRateIndex_ = rate == 2 ? 3 : 4;
      break;
    default:
      frameRateIndex_ = 0;
      break;
  }
  SetCaptionText(frameRate, kFrameRates[frameRateIndex_].text);
}

void SMPTEConsole::RefreshFreewheel() {
  const uint32_t address = GetFreewheelAddress();
  // A time that is not in the table, such as 300 ms, leaves both the caption and the remembered
  // index as they were.
  for (uint32_t i = 0; i < kAddressTimes.size(); ++i)
    if (kAddressTimes[i].ms == address) {
      addressIndex_ = i;
      SetCaptionText(freewheelAddress, kAddressTimes[i].text);
    }
  const uint32_t clockTime = GetFreewheelClock();
  for (uint32_t i = 0; i < kClockTimes.size(); ++i)
    if (kClockTimes[i].ms == clockTime) {
      clockIndex_ = i;
      SetCaptionText(freewheelClock, kClockTimes[i].text);
    }
}

// An id of 0 marks the end of the driver's list. The list is walked anew on each call, so the
// count follows the driver.
int32_t SMPTEConsole::CountSources() {
  int32_t count = 0;
  while (count < kMaxListEntries && GetSmpteSourceId(count) != 0) ++count;
  return count;
}

void SMPTEConsole::RefreshSource() {
  // With a single source there is nothing to choose: the caption is fixed and ChooseSource opens
  // no menu.
  if (CountSources() == 1) {
    SetCaptionText(source, "SMPTE");
    return;
  }
  const uint32_t id = GetSmpteSource();
  if (id == 0) {
    SetCaptionText(source, "None");
    return;
  }
  CFString* name = nullptr;
  GetSmpteSourceName(id, name);
  source.SetCaption(name);
  CFString::Release(name);
}

void SMPTEConsole::RefreshDestination() {
  const uint32_t id = GetGeneratorDestination();
  // Stays 0 for a single source and for no destination, which hides the knob below.
  int32_t hasLevel = 0;
  if (CountSources() == 1) {
    SetCaptionText(destination, "SMPTE");
  } else if (id != 0) {
    CFString* name = nullptr;
    GetGeneratorDestinationName(id, &hasLevel, name);
    destination.SetCaption(name);
    CFString::Release(name);
  } else {
    SetCaptionText(destination, "None");
  }
  if (hasLevel) SetKnobFromDriver();
  ShowLevel(hasLevel != 0);
}

void SMPTEConsole::SetKnobFromDriver() {
  // The driver's level is the square of the knob's value, as KnobTurned sends it: 16384 gives 128.
  // The root is cut, not rounded, so 16383 gives 127.
  const int32_t value = static_cast<int32_t>(std::sqrt(static_cast<double>(GetGeneratorLevel())));
  if (value == level.RoundedValue()) return;
  level.SetValue(value, false);
  level.Redraw();
}

void SMPTEConsole::ShowLevel(bool shown) {
  // Both the remembered state and the knob itself must agree before the redraw is skipped.
  if (shown == levelShown_ && shown == level.IsVisible()) return;
  levelShown_ = shown;
  level.SetVisible(shown);
  // The two backgrounds differ around the knob.
  Redraw();
}

void SMPTEConsole::RefreshClockList() {
  clocks_.clear();
  for (int32_t i = 0; i < kMaxListEntries; ++i) {
    const uint32_t id = GetClockSourceId(i);
    if (id == 0) break;
    char name[kClockNameSize] = {};
    GetClockSourceName(id, name, kClockNameCapacity);
    ClockEntry entry{};
    MakeClockLabel(name, entry.label);
    entry.id = id;
    clocks_.push_back(entry);
  }
  const uint32_t current = GetClockSource();
  const ClockEntry* match = nullptr;
  // Without a match the old caption stays; if two entries had the same id, the later one would
  // give the label.
  for (const ClockEntry& entry : clocks_)
    if (entry.id == current) match = &entry;
  if (match) SetCaptionText(clock, match->label);
}

void SMPTEConsole::RefreshGeneratorButtons() {
  const uint32_t mode = GetGeneratorMode();
  // Mode 0 alone does not light Stripe, because a stopped generator also reports it. In that
  // stopped state the generator's display can be edited, to set the start time.
  const bool striping = mode == 0 && IsGeneratorRunning();
  SetLit(stripe, striping);
  SetLit(regenerate, mode == 1);
  SetLit(mode2, mode == 2);
  generator.SetEditable(!striping && mode != 1 && mode != 2);
}

// Stripe has slot 0, which is also the answer for a button that is none of the four.
bool& SMPTEConsole::LitShown(PushBtn* button) {
  if (button == &regenerate) return litShown_[1];
  if (button == &mode2) return litShown_[2];
  if (button == &stopFreewheel) return litShown_[3];
  return litShown_[0];
}

void SMPTEConsole::SetLit(SmpteBtn& button, bool lit) {
  // Recorded even when the button already has this state, because PushBtnChanged judges a click by
  // this record and not by the button.
  LitShown(&button) = lit;
  const int32_t state = lit ? kBtnOn : kBtnOff;
  if (button.State() == state) return;
  button.SetState(state);
  button.Redraw();
}

void SMPTEConsole::Idle() {
  if (!laidOut_ || closing_) return;
  if (UpdateDeviceList() && DeviceCount() == 0) {
    // Posted: the close deletes this console, which the tree walk that
    // called us still stands on.
    closing_ = true;
    if (MainDevice* host = Host()) PostMessageA(host->GetWindowHandle(), WM_CLOSE, 0, 0);
    return;
  }
  const int64_t now = Ticks();
  if (pendingFreewheel_.due && now != pendingFreewheel_.stamp) RestoreFreewheel();
  if (ReadDriverFlags() & ~kFlagsKeptByRefresh) RefreshDeviceInfo();
  // A raised flag skips the wait; otherwise six ticks must have passed since the last update.
  if (ReadDriverFlags() == 0 && now - lastUpdate_ < kUpdateTicks) return;
  const uint32_t state = GetReaderState();
  if (ReaderLocked(state)) readerPosition_ = GetPositionSamples();
  UpdateDisplays(state);
  UpdateLamps(state);
  if (ReadDriverFlags() != 0) RefreshAll();
  lastUpdate_ = now;
}

void SMPTEConsole::UpdateDisplays(uint32_t) {
  const uint64_t p = static_cast<uint64_t>(RateCodeOf(GetFrameRate()));
  const int32_t q = RateCodeOf(GetFrameCountFormat());
  const uint64_t s = GetSampleRate();
  // A driver answering no rate leaves the displays as they are.
  if (p == 0 || q == 0 || s == 0) return;
  // The playing rate p turns samples into frames, while the count format q only numbers them. At
  // 48000 Hz and p = 2997, position 480000 gives 2997 * 480000 / 4800000 = 299.7, cut to 299.
  // Multiplying first keeps the loss to that last step.
  const int32_t frames = static_cast<int32_t>(static_cast<uint32_t>(p * readerPosition_ / (s * 100)));
  reader.ShowFrames(frames, q);
  // In mode 1 the generator shows the reader's time. When it is stopped in another mode its
  // display is left alone, which preserves a start time the user typed.
  if (GetGeneratorMode() == 1)
    generator.ShowFrames(frames, q);
  else if (IsGeneratorRunning())
    generator.ShowFrames(static_cast<int32_t>(GetGeneratorPosition()), q);
}

void SMPTEConsole::UpdateLamps(uint32_t state) {
  const uint32_t q = static_cast<uint32_t>(RateCodeOf(GetFrameCountFormat()));
  // Lights a tach lamp for the first third of each timecode second: at 2400 frames 0 to 7 pass,
  // since 7 * 300 = 2100 but 8 * 300 = 2400. It reads the displays, so UpdateDisplays has to run
  // first.
  const auto firstThird = [q](const SmpteDisplay& d) { return d.Value(SmpteDisplay::kFrames) * 300 < q; };
  tachLamp.SetLit(ReaderLocked(state) && firstThird(reader));
  // State 5 lights the clock lamp alone, state 1 adds the address lamp, state 4 the freewheel
  // lamp, and state 3 lights all three.
  clockLamp.SetLit(state == 1 || state == 3 || state == 4 || state == 5);
  addressLamp.SetLit(ReaderLocked(state));
  freewheelLamp.SetLit(state == 3 || state == 4);
  generatorTachLamp.SetLit(IsGeneratorRunning() && firstThird(generator));
}

void SMPTEConsole::PopupClicked(PopupBtn& button) {
  if (&button == &source)
    ChooseSource();
  else if (&button == &destination)
    ChooseDestination();
  else if (&button == &freewheelAddress)
    ChooseFreewheel(true);
  else if (&button == &freewheelClock)
    ChooseFreewheel(false);
  else if (&button == &clock)
    ChooseClock();
  else if (&button == &frameRate)
    ChooseFrameRate();
  // Set after a dismissed menu too; the next Idle then re-reads the settings and corrects the
  // captions.
  SetDriverFlags(kFlagRefreshSoon);
}

// A dismissed menu changes nothing.
void SMPTEConsole::ChooseSource() {
  const int32_t count = CountSources();
  if (count == 1) return;
  const uint32_t current = GetSmpteSource();
  AppendText(source, "None", true);
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t id = GetSmpteSourceId(k);
    CFString* name = nullptr;
    GetSmpteSourceName(id, name);
    source.AppendItem(name, id == current);
    CFString::Release(name);
  }
  const int32_t choice = source.ShowMenu();
  if (source.MenuDismissed()) return;
  // "None" takes item 0, so the sources are shifted by one: choice 3 is the source at index 2.
  SetSmpteSource(choice == 0 ? 0 : GetSmpteSourceId(choice - 1));
}

void SMPTEConsole::ChooseDestination() {
  if (CountSources() == 1) return;
  const uint32_t current = GetGeneratorDestination();
  // Keeps the ids in menu order, so the choice means the entry that was shown, without asking the
  // driver again.
  std::vector<uint32_t> ids;
  AppendText(destination, "None", true);
  for (int32_t k = 0; k < kMaxListEntries; ++k) {
    const uint32_t id = GetGeneratorDestinationId(k);
    if (id == 0) break;
    int32_t hasLevel = 0;
    CFString* name = nullptr;
    GetGeneratorDestinationName(id, &hasLevel, name);
    destination.AppendItem(name, id == current);
    CFString::Release(name);
    ids.push_back(id);
  }
  const int32_t choice = destination.ShowMenu();
  if (destination.MenuDismissed()) return;
  if (choice == 0)
    SetGeneratorDestination(0);
  else if (choice > 0 && static_cast<size_t>(choice) <= ids.size())
    SetGeneratorDestination(ids[static_cast<size_t>(choice) - 1]);
}

// The clock freewheels at least as long as the address.
void SMPTEConsole::ChooseFreewheel(bool address) {
  PopupBtn& popup = address ? freewheelAddress : freewheelClock;
  if (address)
    for (uint32_t i = 0; i < kAddressTimes.size(); ++i) AppendText(popup, kAddressTimes[i].text, i == addressIndex_);
  else
    for (uint32_t i = 0; i < kClockTimes.size(); ++i) AppendText(popup, kClockTimes[i].text, i == clockIndex_);
  const int32_t choice = popup.ShowMenu();
  if (popup.MenuDismissed() || choice < 0) return;
  if (address) {
    if (static_cast<size_t>(choice) >= kAddressTimes.size()) return;
    addressIndex_ = static_cast<uint32_t>(choice);
    // Choosing 5 seconds for the address with the clock at 1 second moves the clock past 2 seconds
    // to 5. The other branch works the opposite way: a clock of 2 seconds pulls an address of 10
    // seconds down to 2.
    while (clockIndex_ + 1 < kClockTimes.size() && kClockTimes[clockIndex_].ms < kAddressTimes[addressIndex_].ms)
      ++clockIndex_;
  } else {
    if (static_cast<size_t>(choice) >= kClockTimes.size()) return;
    clockIndex_ = static_cast<uint32_t>(choice);
    while (addressIndex_ > 0 && kClockTimes[clockIndex_].ms < kAddressTimes[addressIndex_].ms) --addressIndex_;
  }
  SetFreewheel(kAddressTimes[addressIndex_].ms, kClockTimes[clockIndex_].ms);
}

void SMPTEConsole::ChooseClock() {
  // Rebuilds clocks_ first, so that menu positions and ids belong to the same list.
  RefreshClockList();
  const uint32_t current = GetClockSource();
  for (const ClockEntry& entry : clocks_) AppendText(clock, entry.label, entry.id == current);
  const int32_t choice = clock.ShowMenu();
  if (clock.MenuDismissed()) return;
  if (choice >= 0 && static_cast<size_t>(choice) < clocks_.size())
    SetClockSource(clocks_[static_cast<size_t>(choice)].id);
}

void SMPTEConsole::ChooseFrameRate() {
  char owner[kOwnerNameSize] = {};
  // While another program owns the frame rate, its name is shown and no menu opens.
  if (GetFrameRateOwner(owner, kOwnerNameSize)) {
    const std::string text = LoadHoradialString(kStringFrameRateOwned) + owner + ".";
    MessageBoxA(Host() ? Host()->GetWindowHandle() : nullptr, text.c_str(), "Error", MB_OK);
    return;
  }
  for (uint32_t i = 0; i < kFrameRates.size(); ++i) AppendText(frameRate, kFrameRates[i].text, i == frameRateIndex_);
  const int32_t choice = frameRate.ShowMenu();
  if (frameRate.MenuDismissed() || choice < 0 || static_cast<size_t>(choice) >= kFrameRates.size()) return;
  const FrameRateRow& row = kFrameRates[static_cast<size_t>(choice)];
  SetFrameRateControl(true);
  try {
    SetFrameRate(row.rate, row.format);
  } catch (...) {
    // Control must not stay with this program when the change failed.
    try {
      SetFrameRateControl(false);
    } catch (...) {
    }
    // Rethrows the failure of the change itself; a failure to give control back was swallowed
    // above and does not replace it.
    throw;
  }
  SetFrameRateControl(false);
}

void SMPTEConsole::PushBtnChanged(bool on, PushBtn* button, int32_t) {
  bool& shown = LitShown(button);
  // A press let go outside the button leaves it as it was: nothing to do.
  if (on == shown) return;
  shown = on;
  // Raised before the driver is called, so that even if a call throws, the next refresh sets the
  // button to the driver's real state.
  SetDriverFlags(kFlagRefreshSoon);
  if (button == &stripe) {
    if (!on) {
      StopGenerator();
      return;
    }
    // Striping is mode 0 with the generator running, so the mode is set before the start.
    SetGeneratorMode(0);
    const int32_t q = RateCodeOf(GetFrameCountFormat());
    const uint64_t p = static_cast<uint64_t>(RateCodeOf(GetFrameRate()));
    if (q == 0 || p == 0) return;
    const uint64_t frames = static_cast<uint32_t>(generator.ToFrames(q));
    // The reverse of the sum in UpdateDisplays, from frames to samples. At 48000 Hz and p = 3000,
    // 108000 frames give 108000 * 48000 * 100 / 3000 = 172800000 samples, one hour. The product
    // before the division does not fit 32 bits, hence the 64-bit frames.
    StartGenerator(frames * GetSampleRate() * 100 / p);
  } else if (button == &regenerate) {
    SetGeneratorMode(on ? 1 : 0);
  } else if (button == &mode2) {
    SetGeneratorMode(on ? 2 : 0);
  } else if (button == &stopFreewheel && on) {
    // The current times are read before they are set to zero; the other way round, zeros would be
    // saved and later restored.
    pendingFreewheel_ = {true, GetFreewheelAddress(), GetFreewheelClock(), Ticks()};
    SetFreewheel(0, 0);
    // The times go back on the first heartbeat after the clock moved on.
    SetLit(stopFreewheel, false);
  }
}

void SMPTEConsole::RestoreFreewheel() {
  if (!pendingFreewheel_.due) return;
  // Cleared before the driver call, so a restore that throws is not tried again on every heartbeat
  // or in the destructor.
  pendingFreewheel_.due = false;
  SetFreewheel(pendingFreewheel_.address, pendingFreewheel_.clock);
}

void SMPTEConsole::KnobTurned(int32_t value, int32_t) {
  SetGeneratorLevel(value * value);
  // Reads the level back, so the knob settles on what the driver accepted.
  SetKnobFromDriver();
  SetDriverFlags(kFlagRefreshSoon);
}

void SMPTEConsole::ReadBody(CStream& stream) {
  // The order is top, left, width, height, and it must match WriteBody, which writes y before x.
  const int32_t top = stream.ReadInt();
  const int32_t left = stream.ReadInt();
  const int32_t width = stream.ReadInt();
  const int32_t height = stream.ReadInt();
  if (window_)
    window_->SetConsoleBounds({static_cast<int16_t>(left), static_cast<int16_t>(top)},
                              {static_cast<int16_t>(width), static_cast<int16_t>(height)});
}

void SMPTEConsole::WriteBody(CStream& stream) {
  PackedPoint position;
  PackedSize size;
  if (window_) window_->GetConsoleRect(&position, &size);
  stream.WriteInt(position.y);
  stream.WriteInt(position.x);
  stream.WriteInt(size.width);
  stream.WriteInt(size.height);
}
