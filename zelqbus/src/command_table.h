// The driver's handler for each opcode, registered by area. A handler gets
// the command's argument block as the protocol's packed struct for that
// opcode, so no layout is spelt out here. Opcodes without a handler (those
// no program sends) succeed and answer 0.
#pragma once
#include <array>
#include <cstring>
#include <type_traits>

#include "ApiCommands.h"
#include "bus_command.h"

namespace zelqbus {

using CommandHandler = void (*)(BusCommand&);

class CommandTable {
 public:
  // Every area's handlers.
  static const CommandTable& Get();

  CommandHandler At(uint32_t opcode) const { return opcode < handlers_.size() ? handlers_[opcode] : nullptr; }

  // Handles Op with fn(BusCommand&, const ApiArgBlock::<Op's name>&).
  template <ApiOpcode Op, class Fn>
  void On(Fn) {
    static_assert(std::is_empty_v<Fn>, "handlers capture nothing");
    handlers_[static_cast<uint32_t>(Op)] = [](BusCommand& c) {
      typename ApiArgsFor<static_cast<uint32_t>(Op)>::type args;
      std::memcpy(&args, c.Block(), sizeof args);
      Fn{}(c, args);
    };
  }

 private:
  CommandTable();
  std::array<CommandHandler, kApiCommandCount> handlers_{};
};

void AddClientCommands(CommandTable& table);
void AddDeviceCommands(CommandTable& table);
void AddSetupCommands(CommandTable& table);
void AddMixerCommands(CommandTable& table);
void AddTimecodeCommands(CommandTable& table);

}  // namespace zelqbus
