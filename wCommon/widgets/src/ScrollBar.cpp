/*
 * A horizontal scroll bar with two arrow buttons, a track and a thumb, for values from 0 to a
 * maximum. The arrows call Step, a press beside the thumb pages towards the pointer and repeats
 * while held, and a press on the thumb drags it. These paths go through Change, which stores the
 * value and tells the client; the release reports once more.
 */
#include "ScrollBar.h"

#include <algorithm>

#include "Ticks.h"

namespace {

constexpr uint32_t kTrack = 10034;
constexpr uint32_t kThumb = 10037;

}  // namespace

ScrollBar::ScrollBar(Control* parent, ScrollBarClient* client)
    : Control(parent), left_(parent, this, true), right_(parent, this, false), client_(client) {
  SetFlyOverText(2, kHelpText);
}

void ScrollBar::SetPosition(PackedPoint relative) {
  // The caller's position is that of the left arrow; the track itself begins one arrow width
  // further right.
  outer_ = relative;
  Control::SetPosition(relative + PackedPoint{static_cast<int16_t>(ScrollBtn::kSize.width), 0});
  PlaceArrows();
}

void ScrollBar::Setup(FlyOverSink* sink, PackedPoint position, int16_t width) {
  SetSink(sink);
  left_.SetSink(sink);
  right_.SetSink(sink);
  SetSize({width, kHeight});
  SetPosition(position);
}

void ScrollBar::SetRange(int32_t trackLength, int32_t maximum, int32_t page) {
  trackLength_ = trackLength;
  maximum_ = std::max(maximum, 0);
  page_ = page;
  PlaceArrows();
}

void ScrollBar::PlaceArrows() {
  left_.SetPosition(outer_);
  right_.SetPosition({static_cast<int16_t>(outer_.x + trackLength_ - ScrollBtn::kSize.width), outer_.y});
}

int32_t ScrollBar::ThumbTravel() const { return std::max(std::min(trackLength_, Size().width - kThumbWidth), 0); }

int32_t ScrollBar::ThumbPosition() const {
  if (maximum_ <= 0) return 0;
  // The product is taken in 64 bits, so a large value cannot overflow it. With a travel of 700 and
  // a maximum of 10, value 5 puts the thumb at 350.
  return static_cast<int32_t>(static_cast<int64_t>(value_) * ThumbTravel() / maximum_);
}

void ScrollBar::Change(int32_t value) {
  // Only a drag drops repeated values; a step or page at the end of the range is still reported.
  if (mode_ == kDragging && value == value_) return;
  value_ = value;
  if (client_) client_->ScrollChanged(value);
}

void ScrollBar::Step(bool back) {
  if (back) {
    if (value_ == 0) return;
    // SetRange leaves the value alone, so it may lie above a new maximum: 12 with a maximum of 10
    // goes to 10, not 11.
    Change(std::min(value_ - 1, maximum_));
  } else {
    Change(std::min(value_ + 1, maximum_));
  }
  Redraw();
}

void ScrollBar::Page(bool back) {
  if (back)
    Change(std::min(value_ < page_ ? 0 : value_ - page_, maximum_));
  else
    Change(std::min(value_ + page_, maximum_));
  Redraw();
}

void ScrollBar::OnMouseDown(PackedPoint local, uint32_t) {
  nextPage_ = Ticks() + kPageRepeatTicks;
  const int32_t thumb = ThumbPosition();
  if (local.x < thumb) {
    mode_ = kPagingBack;
    Page(true);
  } else if (local.x <= thumb + kThumbWidth) {
    mode_ = kDragging;
    grabOffset_ = local.x - thumb;
  } else {
    mode_ = kPagingForward;
    Page(false);
  }
}

void ScrollBar::OnMouseDrag(PackedPoint local, bool repeat) {
  if (mode_ == kPagingBack || mode_ == kPagingForward) {
    const int64_t now = Ticks();
    // Pointer moves do not page; only timed repeats do, and not before the wait is over.
    if (!repeat || now < nextPage_) return;
    nextPage_ = now + kPageRepeatTicks;
    const int32_t thumb = ThumbPosition();
    // Paging stops once the thumb reaches the pointer, and it never turns round during one press.
    if (mode_ == kPagingBack ? local.x < thumb : local.x > thumb + kThumbWidth) Page(mode_ == kPagingBack);
  } else if (mode_ == kDragging) {
    const int32_t travel = ThumbTravel();
    // Subtracting the grab offset keeps the thumb under the point where it was taken.
    const int32_t position = std::clamp(local.x - grabOffset_, 0, travel);
    const int32_t v =
        travel > 0 ? std::min(static_cast<int32_t>(static_cast<int64_t>(position) * maximum_ / travel), maximum_) : 0;
    Change(v);
    Redraw();
  }
}

void ScrollBar::OnMouseUp(uint32_t, PackedPoint) {
  mode_ = kIdle;
  // The final report goes out even if the value did not change.
  value_ = std::min(value_, maximum_);
  if (client_) client_->ScrollChanged(value_);
  Redraw();
}

void ScrollBar::Draw(GraphicContext& gc) {
  gc.DrawImage(kTrack);
  if (thumbShown_) gc.DrawImageByKey(kThumb, {static_cast<int16_t>(ThumbPosition()), 0});
}
