// The root control of the timecode program's window: at once the program's
// core I/O device for the first interface offering timecode, the panel with
// the reader's and generator's displays, lamps, popups, buttons and level
// knob, the keeper of the prefs file, and the client of its widgets. It keeps
// the panel in step with the driver on the window's heartbeat.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "ConsoleClient.h"
#include "Control.h"
#include "I_FWCoreIO.h"
#include "KnobClient.h"
#include "PopupBtn.h"
#include "Prefs.h"
#include "PushBtn.h"
#include "SmpteBtn.h"
#include "SmpteDisplay.h"
#include "SmpteLevelKnob.h"
#include "StatusLED.h"

// A clock source and its label.
struct ClockEntry {
  char label[64];  // at most 63 characters
  uint32_t id;
};

// Rate codes (frames per second x 100) of rate and count-format indices
// 0-3; 0 for an index the driver should not answer.
int32_t RateCodeOf(uint32_t index);

// A clock source's label: its name and a suffix telling what it clocks
// from, cut to fit a ClockEntry with the suffix kept whole.
void MakeClockLabel(const char* name, char (&label)[64]);

class SMPTEConsole : public FWCoreDevice,
                     public Control,
                     public Prefs,
                     public PopupClient,
                     public PushBtnClient,
                     public KnobClient {
 public:
  static constexpr const char* kPrefsName = "ZELQ FireWire SMPTE Prefs.prefs";
  static constexpr PackedSize kPanelSize{487, 268};
  // Ticks between updates when nothing is pending (a tenth of a second).
  static constexpr int64_t kUpdateTicks = 6;
  // Enumerations of the driver's lists stop here, whatever the driver says.
  static constexpr int32_t kMaxListEntries = 256;

  struct FrameRateRow {
    int32_t rate;
    int32_t format;
    const char* text;
  };
  struct TimeRow {
    uint32_t ms;
    const char* text;
  };
  static const std::array<FrameRateRow, 5> kFrameRates;
  static const std::array<TimeRow, 9> kAddressTimes;
  static const std::array<TimeRow, 10> kClockTimes;

  // With no interface offering timecode, shows the core's warning and
  // throws CnslError code 1.
  SMPTEConsole(Control* parent, ConsoleClient* window);
  // Saves the prefs while the window is still there.
  ~SMPTEConsole() override;

  // Places the controls, loads the prefs, refreshes everything and draws.
  void Layout();
  // Re-reads every setting from the driver into the panel.
  void RefreshAll();

  // Control
  void Idle() override;
  void Draw(GraphicContext& gc) override;
  // PopupClient, PushBtnClient, KnobClient
  void PopupClicked(PopupBtn& button) override;
  void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) override;
  void KnobTurned(int32_t value, int32_t modifiers) override;
  void GetKnobCaption(CFString*& /*caption*/) override {}

  // What the panel shows, for the window and tests.
  bool LevelShown() const { return levelShown_; }
  bool Closing() const { return closing_; }

  PopupBtn source{this, this};
  PopupBtn destination{this, this};
  PopupBtn freewheelAddress{this, this};
  PopupBtn freewheelClock{this, this};
  PopupBtn clock{this, this};
  PopupBtn frameRate{this, this};
  StatusLED tachLamp{this, 0};
  StatusLED clockLamp{this, 54};
  StatusLED addressLamp{this, 108};
  StatusLED freewheelLamp{this, 162};
  StatusLED generatorTachLamp{this, 0};
  SmpteBtn stripe{this, this};
  SmpteBtn regenerate{this, this};
  SmpteBtn mode2{this, this};
  SmpteBtn stopFreewheel{this, this};
  SmpteDisplay reader{this};
  SmpteDisplay generator{this};
  SmpteLevelKnob level{this, this};

 protected:
  void ReadBody(CStream& stream) override;
  void WriteBody(CStream& stream) override;

 private:
  struct PendingFreewheel {
    bool due = false;
    uint32_t address = 0;
    uint32_t clock = 0;
    int64_t stamp = 0;
  };

  int32_t CountSources();
  void RefreshFrameRate();
  void RefreshFreewheel();
  void RefreshSource();
  void RefreshDestination();
  void RefreshClockList();
  void RefreshGeneratorButtons();
  void UpdateDisplays(uint32_t readerState);
  void UpdateLamps(uint32_t readerState);
  void ShowLevel(bool shown);
  void SetKnobFromDriver();
  void SetLit(SmpteBtn& button, bool lit);
  bool& LitShown(PushBtn* button);
  void RestoreFreewheel();

  void ChooseSource();
  void ChooseDestination();
  void ChooseFreewheel(bool address);
  void ChooseClock();
  void ChooseFrameRate();

  bool laidOut_ = false;
  bool levelShown_ = false;
  bool closing_ = false;
  uint32_t clockIndex_ = 0;
  uint32_t addressIndex_ = 0;
  uint32_t frameRateIndex_ = 0;
  int64_t lastUpdate_;
  uint64_t readerPosition_ = 0;
  std::vector<ClockEntry> clocks_;
  ConsoleClient* window_;
  // The lit state the panel last gave each generator button and Stop
  // Freewheel, so that a click let go outside a button changes nothing.
  std::array<bool, 4> litShown_{};
  PendingFreewheel pendingFreewheel_;
};
