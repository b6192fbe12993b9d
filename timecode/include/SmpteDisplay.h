// An HH:MM:SS:FF timecode display drawn from digit images: it shows a frame
// count at a frame rate, gives the frame count of its fields back, and lets
// the user edit the fields by mouse and keys while it is editable.
//
// Rate codes are frames per second x 100 of the count format: 2400, 2500,
// 2997 (drop-frame numbering) or 3000.
#pragma once
#include <cstdint>

#include "Control.h"

class SmpteDisplay : public Control {
 public:
  static constexpr uint32_t kNoField = 255;
  enum Field : uint32_t { kHours = 0, kMinutes = 1, kSeconds = 2, kFrames = 3, kFieldCount = 4 };

  // One two-digit field.
  struct DigitPair {
    uint16_t tensImage = 0;
    uint16_t unitsImage = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    uint32_t value = 0;
    uint32_t largest = 0;

    // Clamps to largest (unsigned, so a negative value becomes largest).
    void Set(uint32_t v);
    void Increment();  // wraps to 0 after largest
    void Decrement();  // wraps to largest before 0
    bool Holds(PackedPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  };

  explicit SmpteDisplay(Control* parent);
  // Shows the pointer again when an edit hid it.
  ~SmpteDisplay() override;

  // Places the display and sizes it to its background image.
  virtual void Setup(FlyOverSink* sink, PackedPoint position);

  // Shows a frame count at a rate code and redraws; nothing when count and
  // rate code are those already shown, or for a rate code below one frame per
  // second.
  void ShowFrames(int32_t frames, int32_t rateCode);
  // The frame count of the fields at a rate code.
  int32_t ToFrames(int32_t rateCode) const;
  // Makes the frames field run 0..(frames per second - 1) at the rate code,
  // clamping what it holds; redraws when that changes the value.
  void SetFrameRateCode(int32_t rateCode);
  // Draws the drop-frame separator; redraws when it changes.
  void SetDropFrame(bool dropFrame);
  // Turning editing off ends any selection.
  void SetEditable(bool editable);
  // Selects field 0..3 for typing (the display becomes the key target);
  // any other index ends the selection and releases the key target.
  void SelectField(uint32_t index);

  bool IsEditable() const { return editable_; }
  bool DropFrame() const { return dropFrame_; }
  uint32_t Selected() const { return selected_; }
  const DigitPair& FieldAt(uint32_t index) const { return fields_[index]; }
  uint32_t Value(uint32_t index) const { return fields_[index].value; }
  int32_t LastFrameCount() const { return lastFrames_; }

  void OnKey(uint16_t key) override;
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  void Draw(GraphicContext& gc) override;

 private:
  void SelectNext();
  void ShowPointer();

  DigitPair fields_[kFieldCount];
  uint32_t selected_ = kNoField;
  int32_t lastFrames_ = 0;
  int32_t lastRateCode_ = 0;
  uint32_t savedValue_ = 0;
  bool firstDigitPending_ = false;
  bool editable_ = false;
  PackedPoint anchor_;
  bool dropFrame_ = false;
  bool pointerHidden_ = false;
};
