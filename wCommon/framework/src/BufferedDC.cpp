/*
 * Collects drawing in an off-screen bitmap and copies it to the window in one go when the buffer
 * is destroyed. One update holds one such buffer, and each control gets it in turn as a shifted
 * and clipped sub-buffer. Updates nest by depth: the outermost opens the buffer, and the matching
 * last End shows it.
 */
#include "BufferedDC.h"

#include <algorithm>

BufferedDC::BufferedDC(CDC& target, PackedPoint at, PackedSize size) : target_(target), at_(at), size_(size) {
  memory_.CreateCompatibleDC(&target);
  bitmap_.CreateCompatibleBitmap(&target, size.width, size.height);
  previous_ = memory_.SelectObject(bitmap_.GetSafeHandle());
}

BufferedDC::~BufferedDC() {
  target_.BitBlt(at_.x, at_.y, size_.width, size_.height, &memory_, 0, 0, SRCCOPY);
  memory_.SelectObject(previous_);
  // The bitmap and then the memory context go with their wrappers.
}

PrimaryDC::PrimaryDC(std::unique_ptr<CDC> window, PackedPoint at, PackedSize size)
    : window_(std::move(window)), main_(std::make_unique<BufferedDC>(*window_, at, size)) {
  // Sampled before anything is drawn, so later sub-buffers can be reset to the colour of a new
  // bitmap.
  fresh_ = main_->Memory().GetPixel(0, 0);
  freshBrush_.CreateSolidBrush(fresh_);
}

// The shifted origin is undone before the final copy, and the copy needs the window context, which
// therefore goes last.
PrimaryDC::~PrimaryDC() {
  EndSubBuffer();
  main_.reset();
  window_.reset();
}

void PrimaryDC::EndSubBuffer() {
  if (subState_) main_->Memory().RestoreDC(subState_);
  subState_ = 0;
}

CDC& PrimaryDC::NewSubBuffer(PackedPoint at, PackedSize size) {
  EndSubBuffer();
  CDC& dc = main_->Memory();
  subState_ = dc.SaveDC();
  // A sub-buffer at (30, 20) in an update at (10, 5) gets origin (20, 15), so its owner draws from
  // (0, 0).
  const PackedPoint origin = at - main_->Position();
  dc.SetViewportOrg(origin.x, origin.y);
  // A size a bitmap cannot have draws nowhere.
  CRect all(0, 0, std::max<int>(size.width, 0), std::max<int>(size.height, 0));
  dc.IntersectClipRect(&all);
  if (!untouched_) dc.FillRect(&all, &freshBrush_);
  untouched_ = false;
  return dc;
}

void BufferedUpdates::Begin(PackedPoint at, PackedSize size) {
  if (!depth_ && !current_) {
    std::unique_ptr<CDC> context = clientContext_();
    // The update lands inside its rectangle only; clipped to it, the context
    // tells the window system that nothing else changed.
    if (context) context->IntersectClipRect(at.x, at.y, at.x + size.width, at.y + size.height);
    current_ = std::make_unique<PrimaryDC>(std::move(context), at, size);
  }
  ++depth_;
}

void BufferedUpdates::BeginWith(std::unique_ptr<CDC> context, PackedPoint at, PackedSize size) {
  if (!depth_ && !current_) current_ = std::make_unique<PrimaryDC>(std::move(context), at, size);
  ++depth_;
}

// An End without a Begin is ignored, so the depth cannot go below zero.
void BufferedUpdates::End() {
  if (depth_ == 0) return;
  if (--depth_ == 0) current_.reset();
}

CDC* BufferedUpdates::NewSubBuffer(PackedPoint at, PackedSize size) {
  return current_ ? &current_->NewSubBuffer(at, size) : nullptr;
}
