/*
 * Runs the talkback panel: three buttons on a background image, tied to the mixer model. The
 * constructor makes the panel the client of each button, which is how presses arrive in the two
 * Changed callbacks and go on to the model. Setup places the buttons and then shows the state the
 * model already has.
 */
#include "TalkbackConsole.h"

#include "FWMediator.h"
#include "TalkbackResources.h"
#include "skin/skin_table.h"

TalkbackConsole::TalkbackConsole(Control* parent, FWMediator& model)
    : Control(parent), model_(model), talkback_(this), listenback_(this), link_(this) {
  talkback_.SetClient(this);
  listenback_.SetClient(this);
  link_.SetClient(this);
  talkback_.SetImage(kTalkbackSprite);
  listenback_.SetImage(kTalkbackSprite);
  link_.SetImage(kTalkbackSprite);
  talkback_.SetFlyOverText(1, kStrTalkbackHelp);
  talkback_.SetFlyOverText(2, kStrSpaceLocksOn);
  listenback_.SetFlyOverText(1, kStrListenbackHelp);
  listenback_.SetFlyOverText(2, kStrSpaceLocksOn);
  link_.SetFlyOverText(1, kStrLinkHelp);
  link_.SetFlyOverText(2, kStrSpaceLocksOn);
}

void TalkbackConsole::Setup(FlyOverSink* sink, PackedPoint position) {
  SetPosition(position);
  // The panel takes the size of its background picture; if the skin has no such entry, the size is
  // left alone.
  if (const zelq::SkinEntry* background = zelq::FindSkinEntry(kTalkbackPanelImage))
    SetSize({static_cast<int16_t>(background->width), static_cast<int16_t>(background->height)});
  talkback_.Setup(sink, kTalkbackAt);
  link_.Setup(sink, kLinkAt);
  listenback_.Setup(sink, kListenbackAt);
  // A talkback or link that was on before the panel was laid out must show as on.
  ShowTalkback(model_.GetTalkback());
  ShowTalkbackLink(model_.GetTalkbackLink());
  ShowListenback(model_.GetListenback());
}

void TalkbackConsole::MomentaryBtnChanged(bool down, MomentaryBtn* button, int32_t) {
  // The sender is recognised by its address. Press and release are both passed on, so the model is
  // switched off again when down is false.
  if (button == &talkback_)
    model_.SetTalkback(down);
  else if (button == &listenback_)
    model_.SetListenback(down);
}

void TalkbackConsole::PushBtnChanged(bool on, PushBtn* button, int32_t) {
  if (button == &link_) model_.SetTalkbackLink(on);
}

void TalkbackConsole::Draw(GraphicContext& gc) { gc.DrawImage(kTalkbackPanelImage); }

void TalkbackConsole::Show(Button& button, bool on) {
  button.SetState(on ? kBtnOn : kBtnOff);
  button.Redraw();
}
