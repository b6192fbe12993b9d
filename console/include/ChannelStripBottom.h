// The lower panel of a channel strip: solo, mute, the pan knob with its value
// and a typed entry box for it, the fader with its meter and the fader's step
// buttons. Every gesture becomes one mixer-model setter on the current bus.
#pragma once
#include <cstdint>

#include "CenteredString.h"
#include "ConsoleSkin.h"
#include "Control.h"
#include "KnobClient.h"
#include "MuteBtn.h"
#include "PanEntryText.h"
#include "PanKnob.h"
#include "PushBtnKinds.h"
#include "Slider.h"
#include "TwoStateBtn.h"

class FWMediator;

class ChannelStripBottom : public Control,
                           public SliderClient,
                           public TSBClient,
                           public PushBtnClient,
                           public KnobClient {
 public:
  static constexpr PackedSize kSize{41, 285};
  static constexpr int32_t kNoInput = 255;
  static constexpr uint16_t kBackground = console_skin::kStripBottom;
  static constexpr uint16_t kLastBackground = console_skin::kStripBottomLast;  // the rightmost visible strip
  static constexpr uint16_t kTalkbackBackground = console_skin::kStripBottomTalkback;
  static constexpr uint16_t kListenbackBackground = console_skin::kStripBottomListenback;
  static constexpr uint16_t kLastTalkbackBackground = console_skin::kStripBottomLastTalkback;
  static constexpr uint16_t kLastListenbackBackground = console_skin::kStripBottomLastListenback;
  static constexpr int kEntryBoxId = 6667;
  static constexpr int kEntryLimit = 5;
  // The pan value's area, where a press opens the entry box (local, edges in).
  static constexpr int16_t kEntryLeft = 2, kEntryTop = 100, kEntryRight = 36, kEntryBottom = 116;

  ChannelStripBottom(Control* parent, FWMediator* model);
  // Destroys an open entry box.
  ~ChannelStripBottom() override;

  // Places the panel relative to its parent, sized to its background, and
  // its widgets; every one takes the sink.
  virtual void Setup(FlyOverSink* sink, PackedPoint position);
  // Shows an input (kNoInput: none); the meter drops to 0.
  void SetInput(int32_t input);
  // The knob and the number show the pan; redraws.
  void SetPanValue(int32_t value);
  // Opens the entry box over the pan value (closing any other strip's) or
  // closes it without sending.
  void ShowPanEntry(bool open);
  // kBackground, or kLastBackground for the rightmost visible strip; the
  // console sets it.
  void SetBackground(int32_t bitmapId) { background_ = bitmapId; }
  // The talkback and listenback marks; true when the mark changed.
  bool SetTalkbackMic(bool on);
  bool SetListenbackMic(bool on);

  int32_t Input() const { return input_; }
  int32_t Background() const { return background_; }
  // The background drawn: the set one, or its marked form.
  int32_t DrawnBackground() const;
  bool IsTalkbackMic() const { return talkbackMic_; }
  CFString* PanText() const { return panText_.Caption(); }
  bool PanEntryOpen() const { return entryOpen_; }
  // The native box, while open (null if the window could not make one).
  HWND PanEntryBox() const { return entryBox_; }

  SoloBtn& Solo() { return solo_; }
  MuteBtn& Mute() { return mute_; }
  PanKnob& Pan() { return pan_; }
  DecBtn& StepDown() { return stepDown_; }
  IncBtn& StepUp() { return stepUp_; }
  Slider& Fader() { return fader_; }

  // While the entry is open: Escape closes it, Enter and Tab send the typed
  // value, other keys edit the text.
  void OnKey(uint16_t key) override;
  // A press on the pan value opens the entry; anywhere else closes it.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void Draw(GraphicContext& gc) override;
  // Closes the entry without sending.
  void EndEdit() override;

  // The fader moved; a talkback or listenback mic input's level goes to
  // every bus first.
  void SliderMoved(int32_t gain, int32_t modifiers) override;
  void TwoStateBtnPressed(TwoStateBtn* button, int32_t modifiers) override;
  void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) override;
  void KnobTurned(int32_t value, int32_t modifiers) override;
  void GetKnobCaption(CFString*& caption) override;

 private:
  void CloseEntry();
  void SetEntryText();

  SoloBtn solo_;
  MuteBtn mute_;
  PanKnob pan_;
  DecBtn stepDown_;
  IncBtn stepUp_;
  Slider fader_;
  int32_t background_ = kBackground;
  int32_t input_ = kNoInput;
  CenteredString panText_;
  bool entryOpen_ = false;
  HWND entryBox_ = nullptr;
  PanEntryText entry_;
  RGBColor textColor_{0, 0xFFFF, 0};
  bool talkbackMic_ = false;
  bool listenbackMic_ = false;
  FWMediator* model_;
};
