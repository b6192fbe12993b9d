// Resource ids of the talkback panel and the talkback dialog, and their
// resource data (fly-over strings, dialog template) for the program's tables.
#pragma once
#include "windows.h"
#include "zelq/resources.h"

enum TalkbackResourceId : UINT {
  // Fly-over strings.
  kStrTalkbackHelp = 524,
  kStrSpaceLocksOn = 525,
  kStrListenbackHelp = 526,
  kStrLinkHelp = 527,

  // The "Configure Talkback/Listenback" dialog and its controls.
  kDlgConfigureTalkback = 136,
  kIdTalkbackMic = 1005,
  kIdListenbackMic = 1006,
  kIdListenbackOutputs = 1008,
  kIdTalkbackOutputs = 1009,
  kIdApply = 1011,
  kIdListenbackDim = 1012,
  kIdTalkbackDim = 1013,

  // Column headings of the dialog, the colours of the strips' mic marks.
  kBmpTalkbackBar = 10090,
  kBmpListenbackBar = 10091,
};

// Adds the strings and the dialog template to the tables.
void AddTalkbackResources(zelq::ResourceTables& tables);
