// The console's help display: five lines of text over a dark glass, the
// fly-over sink of every control. Text changes only mark it; it redraws at
// the first heartbeat more than 15 ticks after the last change, showing the
// hovered control's help afresh, so sweeping the pointer across many
// controls costs one redraw.
#pragma once
#include <cstdint>

#include "Control.h"

class LCDDisplay : public Control, public FlyOverSink {
 public:
  static constexpr int64_t kRedrawDelayTicks = 15;
  static constexpr int kLines = FlyOverClient::kLines;

  // Lines empty, none shown; the display is its own sink.
  explicit LCDDisplay(Control* parent);
  ~LCDDisplay() override;

  // Mask 0 hides every line and keeps the texts. Any other mask shows its
  // lines; a single line's mask (1, 2, 4, 8, 16) also takes the text (a null
  // text keeps the line's text).
  void SetText(CFString* text, uint32_t mask) override;
  // Redraws 15 ticks after the last request.
  void RequestRedraw() override;
  // The pointer on the display blanks it.
  void ShowFlyOver() override;
  // Due and past: the hovered control's help again, then the redraw.
  void Idle() override;
  void Draw(GraphicContext& gc) override;

  uint32_t ShownLines() const { return shown_; }
  // Line i (0 to 4).
  const char* LineText(int line) const;
  bool RedrawPending() const { return pending_; }
  int64_t RedrawDue() const { return due_; }

 private:
  struct LeftString {
    PackedPoint position;
    CFString* text = nullptr;
  };

  LeftString lines_[kLines];
  uint32_t shown_ = 0;
  bool pending_ = false;
  int64_t due_ = 0;
};
