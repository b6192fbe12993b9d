// Hover help: up to five lines of text per control, shown on the display that
// is the control's fly-over sink when the mouse enters the control.
#pragma once
#include <cstdint>

#include "windows.h"

class CFString;

// What shows text lines: the LCD display. Mask 0 hides every line; a mask of
// one bit 1 << i sets line i + 1 and shows it.
class LCDClient {
 public:
  virtual void SetText(CFString* text, uint32_t mask) = 0;

 protected:
  ~LCDClient() = default;
};

// Where a control's fly-over texts go: a display that takes the lines and
// redraws when asked.
class FlyOverSink : public LCDClient {
 public:
  virtual void RequestRedraw() = 0;

 protected:
  ~FlyOverSink() = default;
};

class FlyOverClient {
 public:
  static constexpr int kLines = 5;
  // Longest fly-over text taken from the string table.
  static constexpr int kMaxTextChars = 127;

  FlyOverClient() = default;
  // Releases the texts.
  virtual ~FlyOverClient();
  FlyOverClient(const FlyOverClient&) = delete;
  FlyOverClient& operator=(const FlyOverClient&) = delete;

  // Blanks the sink, sends every present text to its line, then asks the
  // sink to redraw. Nothing without a sink.
  virtual void ShowFlyOver();
  virtual void RequestRedraw() {}

  // Sets the line of the mask (1, 2, 4, 8 or 16) to the program's string
  // with that id, cut to 127 characters; any other mask changes nothing.
  void SetFlyOverText(uint32_t mask, UINT stringId);
  // Sets the line of the mask to a shared reference on text (a name rather
  // than a string-table entry); any other mask changes nothing.
  void ShareFlyOverText(uint32_t mask, CFString* text);
  // The line of the mask, or null when none was set.
  CFString* FlyOverText(uint32_t mask) const;

  void SetSink(FlyOverSink* sink) { sink_ = sink; }
  FlyOverSink* Sink() const { return sink_; }

 private:
  struct Entry {
    bool present = false;
    CFString* text = nullptr;
  };

  FlyOverSink* sink_ = nullptr;
  Entry texts_[kLines];
};
