// The fly-over texts of the channel strips and the master section, as
// entries of the program's string table.
#pragma once
#include "zelq/resources.h"

// Adds the texts under their string ids.
void AddStripStrings(zelq::ResourceTables& tables);
