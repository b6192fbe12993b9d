/*
 * Fills the handler table once, on the first Get, by letting each area register its own.
 */
#include "command_table.h"

namespace zelqbus {

CommandTable::CommandTable() {
  AddClientCommands(*this);
  AddDeviceCommands(*this);
  AddSetupCommands(*this);
  AddMixerCommands(*this);
  AddTimecodeCommands(*this);
}

const CommandTable& CommandTable::Get() {
  static const CommandTable table;
  return table;
}

}  // namespace zelqbus
