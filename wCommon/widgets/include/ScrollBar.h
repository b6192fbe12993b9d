// The horizontal scroll bar over the console's inputs: a track with a thumb,
// paging by a click beside the thumb, dragging the thumb, and two arrows that
// step by one. It reports every value through ScrollBarClient; the owner
// sets its range and value.
//
// The thumb travels the track as drawn: from 0 to the narrower of the track
// length and the control's width less the thumb, so that the thumb is drawn
// exactly where a press takes it.
#pragma once
#include <cstdint>

#include "Control.h"
#include "ScrollBtn.h"

class ScrollBarClient {
 public:
  virtual void ScrollChanged(int32_t value) = 0;

 protected:
  ~ScrollBarClient() = default;
};

class ScrollBar : public Control {
 public:
  static constexpr int32_t kThumbWidth = 16;
  static constexpr int16_t kHeight = 16;
  static constexpr int64_t kPageRepeatTicks = 20;
  static constexpr UINT kHelpText = 507;

  enum Mode : int32_t { kIdle = 0, kPagingBack = 1, kPagingForward = 2, kDragging = 3 };

  // The arrows are created as siblings, after the bar.
  ScrollBar(Control* parent, ScrollBarClient* client);

  // The outer position (relative to the parent) is where the left arrow
  // goes; the track lies 16 pixels right of it.
  void SetPosition(PackedPoint relative) override;
  // Sets the sink of the bar and both arrows and places them; the control is
  // sized width x 16.
  void Setup(FlyOverSink* sink, PackedPoint position, int16_t width);
  // The track length in pixels (the right arrow sits at its end), the
  // largest value (below 0 taken as 0) and the values a page moves.
  void SetRange(int32_t trackLength, int32_t maximum, int32_t page);
  // Shows a value without reporting it.
  void SetValue(int32_t value) { value_ = value; }
  void SetThumbShown(bool shown) { thumbShown_ = shown; }

  // One value back or forward, reported, and redraws.
  void Step(bool back);
  // One page back or forward, reported, and redraws.
  void Page(bool back);

  int32_t Value() const { return value_; }
  int32_t Maximum() const { return maximum_; }
  int32_t TrackLength() const { return trackLength_; }
  int32_t CurrentMode() const { return mode_; }
  // The pixels the thumb's left edge travels, and its place for the value.
  int32_t ThumbTravel() const;
  int32_t ThumbPosition() const;
  ScrollBtn& LeftArrow() { return left_; }
  ScrollBtn& RightArrow() { return right_; }

  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void OnMouseDrag(PackedPoint local, bool repeat) override;
  void OnMouseUp(uint32_t flags, PackedPoint windowPoint) override;
  void Draw(GraphicContext& gc) override;

 private:
  // Takes the value and reports it; while the thumb is dragged an unchanged
  // value is not reported.
  void Change(int32_t value);
  void PlaceArrows();

  int32_t value_ = 0;
  int32_t grabOffset_ = 0;
  ScrollBtn left_;
  ScrollBtn right_;
  ScrollBarClient* client_;
  int32_t trackLength_ = 0;
  int32_t maximum_ = 0;
  int32_t page_ = 0;
  int32_t mode_ = kIdle;
  int64_t nextPage_ = 0;
  bool thumbShown_ = true;
  PackedPoint outer_;
};
