// The console window's resources: dialog 102, menu bar 133, accelerators
// 134, the command prompts and the program's icon.
#pragma once
#include "zelq/resources.h"

void AddConsoleResources(zelq::ResourceTables& tables);
// Every table the console program needs: its own, the talkback and preset
// dialogs' and the skin.
void RegisterConsoleProgramResources();
