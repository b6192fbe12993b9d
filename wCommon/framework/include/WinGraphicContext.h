// GraphicContext over a class-library device context: the surface that the
// window hands a control for one draw.
#pragma once
#include <memory>

#include "GraphicContext.h"
#include "mfc/gdi.h"

class WinGraphicContext : public GraphicContext {
 public:
  // A font selected into a context for as long as it lives; destroying it
  // selects the previous font back and deletes its own.
  class SizedFont {
   public:
    // The class library's point font: pointSize in tenths of a point on the
    // context's device.
    SizedFont(CDC& dc, int pointSize, const char* face);
    ~SizedFont();
    SizedFont(const SizedFont&) = delete;
    SizedFont& operator=(const SizedFont&) = delete;

   private:
    CDC& dc_;
    CFont font_;
    HGDIOBJ previous_ = nullptr;
  };

  // The context is not owned and must outlive this object.
  explicit WinGraphicContext(CDC& dc) : dc_(dc) {}
  // Restores the context's font.
  ~WinGraphicContext() override;

  void SetDefaultFont() override;
  PackedSize MeasureText(const CFString* text) override;
  // Text that does not fit is drawn at its natural size.
  void FitFontToWidth(int32_t /*width*/) override {}
  void RestoreFont() override {}
  void DrawText(const CFString* text, PackedPoint at, RGBColor textColor, RGBColor backColor) override;
  void DrawImage(uint32_t key) override;
  void DrawImageByKey(uint32_t key, PackedPoint at) override;
  void DrawImagePart(uint32_t key, PackedPoint origin, PartRect part) override;

 private:
  CDC& dc_;
  std::unique_ptr<SizedFont> font_;
};
