/*
 * Shows a caption and, on a click, a native popup menu that the client fills. A press builds an
 * empty menu, calls the client and destroys the menu when that call ends, so the client has to
 * append its items and show the menu inside PopupClicked. Items are known outside by an index from
 * 0.
 */
#include "PopupBtn.h"

#include "CFString.h"

namespace {

constexpr uint32_t kField = 10040;
constexpr uint32_t kArrow = 10039;
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kRed{0xFFFF, 0, 0};

}  // namespace

PopupBtn::PopupBtn(Control* parent, PopupClient* client)
    : Control(parent), caption_({0, 0, 11, 60}, "Empty"), client_(client) {}

PopupBtn::~PopupBtn() { DestroyMenu(); }

void PopupBtn::Setup(FlyOverSink* sink, PackedPoint position, int16_t width) {
  SetSink(sink);
  SetPosition(position);
  SetSize({width, kHeight});
  CenteredString::Box box = caption_.GetBox();
  // The caption box stops short of the arrow, which Draw puts in the last kArrowWidth pixels.
  box.right = static_cast<int16_t>(box.left + width - kArrowWidth);
  caption_.SetBox(box);
}

void PopupBtn::SetCaption(CFString* text) {
  caption_.ShareCaption(text);
  Redraw();
}

int32_t PopupBtn::AppendItem(CFString* text, bool checked) {
  const int32_t index = itemCount_;
  // Command ids are index + 1, since TrackPopupMenu returns 0 when nothing is chosen: the third
  // item has index 2 and id 3.
  if (menu_) AppendMenuA(menu_, MF_STRING, static_cast<UINT_PTR>(index + 1), text ? text->Text() : "");
  if (checked) checkedItem_ = index;
  ++itemCount_;
  return index;
}

// Returns the index of the chosen item. When the menu is dismissed or does not exist, the checked
// item comes back and dismissed_ tells the two outcomes apart.
int32_t PopupBtn::ShowMenu() {
  dismissed_ = true;
  if (!menu_) return checkedItem_;
  CheckMenuItem(menu_, static_cast<UINT>(checkedItem_), MF_BYPOSITION | MF_CHECKED);
  MainDevice* host = Host();
  const PackedPoint at = (host ? host->GetScreenOrigin() : PackedPoint{}) + Position();
  const int chosen = TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0,
                                    host ? host->GetWindowHandle() : nullptr, nullptr);
  dismissed_ = chosen <= 0;
  return chosen > 0 ? chosen - 1 : checkedItem_;
}

void PopupBtn::OnMouseDown(PackedPoint, uint32_t) {
  // Tracking ends before the menu opens, because the menu takes over the mouse.
  SetTracking(false);
  if (MainDevice* host = Host()) host->MouseReleased();
  DestroyMenu();
  menu_ = CreatePopupMenu();
  // The menu lives only for this click, also when the client fails.
  struct Closer {
    PopupBtn& button;
    ~Closer() { button.DestroyMenu(); }
  } closer{*this};
  if (client_) client_->PopupClicked(*this);
}

void PopupBtn::DestroyMenu() {
  if (menu_) ::DestroyMenu(menu_);
  menu_ = nullptr;
  // The count restarts with the menu, so the first item of the next one is index 0 again.
  itemCount_ = 0;
  checkedItem_ = 0;
}

void PopupBtn::Draw(GraphicContext& gc) {
  gc.SetDefaultFont();
  gc.DrawImage(kField);
  caption_.Draw(gc, kWhite, kRed);
  gc.DrawImageByKey(kArrow, {static_cast<int16_t>(Size().width - kArrowWidth), 0});
}
