/*
 * Shows the help text of the hovered control, with the display acting as its own sink. Text
 * arrives through SetText and is drawn later: RequestRedraw sets a due time, and Idle, once past
 * it, has the hovered control send its help again before redrawing.
 */
#include "LCDDisplay.h"

#include "CFString.h"
#include "LcdText.h"
#include "Ticks.h"

namespace {

constexpr uint32_t kGlass = 10006;
constexpr RGBColor kYellow{0xFFFF, 0xFFFF, 0};
constexpr RGBColor kGreen{0, 0xFFFF, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};

}  // namespace

LCDDisplay::LCDDisplay(Control* parent)
    : Control(parent), lines_{{{20, 18}}, {{20, 27}}, {{27, 36}}, {{27, 45}}, {{27, 54}}} {
  for (LeftString& line : lines_) line.text = CFString::Create("");
  SetSink(this);
}

LCDDisplay::~LCDDisplay() {
  SetSink(nullptr);
  for (LeftString& line : lines_) CFString::Release(line.text);
}

void LCDDisplay::SetText(CFString* text, uint32_t mask) {
  if (mask == 0) {
    shown_ = 0;
    return;
  }
  shown_ |= mask;
  for (int i = 0; i < kLines; ++i)
    if (mask == (1u << i) && text) CFString::Assign(lines_[i].text, text->Text());
}

void LCDDisplay::RequestRedraw() {
  pending_ = true;
  due_ = Ticks() + kRedrawDelayTicks;
}

void LCDDisplay::ShowFlyOver() {
  SendLcdText(*this, "", 0);
  RequestRedraw();
}

void LCDDisplay::Idle() {
  if (!pending_ || Ticks() <= due_) return;
  if (Control* hovered = HoveredControl()) hovered->ShowFlyOver();
  Redraw();
}

const char* LCDDisplay::LineText(int line) const { return lines_[line].text ? lines_[line].text->Text() : ""; }

void LCDDisplay::Draw(GraphicContext& gc) {
  // Until a draw clears this, Idle finds the request still open.
  pending_ = false;
  gc.DrawImage(kGlass);
  gc.SetDefaultFont();
  for (int i = 0; i < kLines; ++i)
    if (shown_ & (1u << i)) gc.DrawText(lines_[i].text, lines_[i].position, i == 0 ? kYellow : kGreen, kRed);
}
