/*
 * Keeps a control's help lines and sends them to the shared display when asked, each under its own
 * mask bit.
 */
#include "FlyOverClient.h"

#include "CFString.h"
#include "mfc/app.h"

namespace {

int LineOfMask(uint32_t mask) {
  for (int i = 0; i < FlyOverClient::kLines; ++i)
    if (mask == (1u << i)) return i;
  return -1;
}

CFString* EmptyText() {
  static CFString* empty = CFString::CreateStatic("");
  return empty;
}

}  // namespace

FlyOverClient::~FlyOverClient() {
  for (Entry& e : texts_) CFString::Release(e.text);
}

void FlyOverClient::ShowFlyOver() {
  if (!sink_) return;
  sink_->SetText(EmptyText(), 0);
  for (int i = 0; i < kLines; ++i)
    if (texts_[i].present && texts_[i].text) sink_->SetText(texts_[i].text, 1u << i);
  sink_->RequestRedraw();
}

void FlyOverClient::SetFlyOverText(uint32_t mask, UINT stringId) {
  const int line = LineOfMask(mask);
  if (line < 0) return;
  // Zeroed, so a string that cannot be loaded becomes an empty line, which still counts as
  // present.
  char text[kMaxTextChars + 1] = {};
  LoadStringA(AfxGetResourceHandle(), stringId, text, sizeof text);
  CFString::Assign(texts_[line].text, text);
  texts_[line].present = true;
}

void FlyOverClient::ShareFlyOverText(uint32_t mask, CFString* text) {
  const int line = LineOfMask(mask);
  if (line < 0) return;
  CFString::Share(texts_[line].text, text);
  texts_[line].present = true;
}

CFString* FlyOverClient::FlyOverText(uint32_t mask) const {
  const int line = LineOfMask(mask);
  return line >= 0 && texts_[line].present ? texts_[line].text : nullptr;
}
