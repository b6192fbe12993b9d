// Double buffering of the skinned window: an off-screen copy of a rectangle
// of a device context, and one open update made of a window context, a main
// buffer over the update's rectangle and the current control's sub-buffer.
#pragma once
#include <functional>
#include <memory>

#include "Packed.h"
#include "mfc/gdi.h"

class BufferedDC {
 public:
  // A memory context compatible with the target, holding a bitmap of that
  // size whose first content is undefined. Its origin is the rectangle's
  // top-left corner.
  BufferedDC(CDC& target, PackedPoint at, PackedSize size);
  // Copies the whole buffer to the target at its position, then frees it.
  ~BufferedDC();
  BufferedDC(const BufferedDC&) = delete;
  BufferedDC& operator=(const BufferedDC&) = delete;

  CDC& Memory() { return memory_; }
  PackedPoint Position() const { return at_; }
  PackedSize Size() const { return size_; }

 private:
  CDC& target_;
  PackedPoint at_;
  PackedSize size_;
  CDC memory_;
  CBitmap bitmap_;
  HGDIOBJ previous_ = nullptr;
};

class PrimaryDC {
 public:
  // Takes the window context (a paint or client-area context) and opens the
  // main buffer over the update's rectangle, in client coordinates.
  PrimaryDC(std::unique_ptr<CDC> window, PackedPoint at, PackedSize size);
  // The sub-buffer lands in the main buffer, the main buffer in the window,
  // then the window context is given back.
  ~PrimaryDC();
  PrimaryDC(const PrimaryDC&) = delete;
  PrimaryDC& operator=(const PrimaryDC&) = delete;

  // Lands the current sub-buffer and starts a new one over the client
  // rectangle; answers its context, in the rectangle's own coordinates.
  CDC& NewSubBuffer(PackedPoint at, PackedSize size);

 private:
  // A sub-buffer is the main buffer's context moved to the rectangle and
  // clipped to it, cleared to what a fresh buffer holds: it shows the same
  // as a buffer of its own copied over the main one, without allocating and
  // copying one per control.
  void EndSubBuffer();

  std::unique_ptr<CDC> window_;
  std::unique_ptr<BufferedDC> main_;
  COLORREF fresh_ = 0;
  CBrush freshBrush_;
  int subState_ = 0;       // the saved state of the main context while a sub-buffer is open
  bool untouched_ = true;  // the main buffer still holds only its first content
};

// The update bracket of a window: updates nest, the outermost one owns the
// PrimaryDC, and only its end copies to the window.
class BufferedUpdates {
 public:
  // Opens a client-area context of the window, for updates outside a paint
  // message.
  using ContextFactory = std::function<std::unique_ptr<CDC>()>;

  explicit BufferedUpdates(ContextFactory clientContext) : clientContext_(std::move(clientContext)) {}

  // Opens an update on a client-area context unless one is open; counts it.
  void Begin(PackedPoint at, PackedSize size);
  // Opens an update on the given context (a paint context). When one is open
  // already the drawing goes into it and the context is given back at once.
  void BeginWith(std::unique_ptr<CDC> context, PackedPoint at, PackedSize size);
  // Closes one update; the outermost close shows what was drawn. An end
  // without a begin does nothing.
  void End();
  // Null when no update is open.
  CDC* NewSubBuffer(PackedPoint at, PackedSize size);
  int Depth() const { return depth_; }

 private:
  ContextFactory clientContext_;
  std::unique_ptr<PrimaryDC> current_;
  int depth_ = 0;
};
