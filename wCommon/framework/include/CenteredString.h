// A one-line caption centred in a box of its owner's local coordinates.
#pragma once
#include <cstdint>

#include "GraphicContext.h"

class CFString;

class CenteredString {
 public:
  struct Box {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
  };

  CenteredString(Box box, const char* caption);
  // Releases the caption.
  virtual ~CenteredString();
  CenteredString(const CenteredString&) = delete;
  CenteredString& operator=(const CenteredString&) = delete;

  const Box& GetBox() const { return box_; }
  void SetBox(Box box) { box_ = box; }
  CFString* Caption() const { return caption_; }
  void SetCaption(const char* text);
  // Shares the string instead of copying it.
  void ShareCaption(CFString* text);

  // Draws the caption centred in the box. A caption wider than the box asks
  // the context to fit it and is centred on the box as drawn, overflowing
  // both sides when the context keeps its size.
  void Draw(GraphicContext& gc, RGBColor textColor, RGBColor backColor) const;

 private:
  Box box_;
  CFString* caption_ = nullptr;
};
