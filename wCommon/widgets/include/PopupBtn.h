// A caption with an arrow that opens a popup menu. A press asks the
// PopupClient, which fills the menu with AppendItem and opens it with
// ShowMenu, both only from inside PopupClicked.
#pragma once
#include <cstdint>

#include "CenteredString.h"
#include "Control.h"

class PopupBtn;

class PopupClient {
 public:
  virtual ~PopupClient() = default;
  virtual void PopupClicked(PopupBtn& button) = 0;
};

class PopupBtn : public Control {
 public:
  static constexpr int16_t kHeight = 12;
  static constexpr int16_t kArrowWidth = 14;

  PopupBtn(Control* parent, PopupClient* client);
  // Destroys a menu left open by a failed click.
  ~PopupBtn() override;

  // Sets the sink and places the button, width x 12, with the caption kept
  // clear of the arrow.
  void Setup(FlyOverSink* sink, PackedPoint position, int16_t width);
  // Shares the text as the caption and redraws.
  void SetCaption(CFString* text);
  CFString* Caption() const { return caption_.Caption(); }
  const CenteredString::Box& CaptionBox() const { return caption_.GetBox(); }

  // Appends an item to the open menu and answers its index; a checked item
  // becomes the one ShowMenu marks.
  int32_t AppendItem(CFString* text, bool checked);
  // Opens the menu at the button's top-left corner and answers the chosen
  // index, or the checked one when the menu is dismissed.
  int32_t ShowMenu();
  // The last ShowMenu was closed without a choice.
  bool MenuDismissed() const { return dismissed_; }
  int32_t ItemCount() const { return itemCount_; }

  // Declines the press and runs the client's menu.
  void OnMouseDown(PackedPoint local, uint32_t flags) override;
  void Draw(GraphicContext& gc) override;

 private:
  void DestroyMenu();

  CenteredString caption_;
  PopupClient* client_;
  int32_t itemCount_ = 0;
  int32_t checkedItem_ = 0;
  HMENU menu_ = nullptr;
  bool dismissed_ = false;
};
