// The console's talkback panel: a held Talkback button, a held Listenback
// button and a Link toggle between them. The buttons switch the interface's
// talkback through the model; what they show is what the driver reports,
// which the console sets back on them after the model re-reads it.
#pragma once
#include "Control.h"
#include "TalkbackBtns.h"

class FWMediator;

// The panel's background; the panel takes its size.
inline constexpr uint32_t kTalkbackPanelImage = 10010;

class TalkbackConsole : public Control, public PushBtnClient, public MomentaryBtnClient {
 public:
  // Places of the buttons in the panel.
  static constexpr PackedPoint kTalkbackAt{13, 46};
  static constexpr PackedPoint kLinkAt{69, 46};
  static constexpr PackedPoint kListenbackAt{103, 46};

  // The model is not owned and must outlive the panel.
  TalkbackConsole(Control* parent, FWMediator& model);

  // Places the panel (relative to its parent) at the size of its background,
  // places the buttons with the fly-over sink, then shows the driver's
  // talkback, listenback and link states on them. Driver failures pass as
  // CnslException.
  void Setup(FlyOverSink* sink, PackedPoint position);

  // Each shows on (state 0) or off (state 2) and redraws the button.
  void ShowTalkback(bool on) { Show(talkback_, on); }
  void ShowListenback(bool on) { Show(listenback_, on); }
  void ShowTalkbackLink(bool on) { Show(link_, on); }

  TalkbackBtn& Talkback() { return talkback_; }
  ListenbackBtn& Listenback() { return listenback_; }
  TbLinkBtn& Link() { return link_; }

  // Talkback or listenback on while held; a release with the space bar held
  // is not reported, so the driver keeps it on.
  void MomentaryBtnChanged(bool down, MomentaryBtn* button, int32_t modifiers) override;
  // The link's new state goes to the driver.
  void PushBtnChanged(bool on, PushBtn* button, int32_t modifiers) override;
  void Draw(GraphicContext& gc) override;

 private:
  static void Show(Button& button, bool on);

  FWMediator& model_;
  TalkbackBtn talkback_;
  ListenbackBtn listenback_;
  TbLinkBtn link_;
};
