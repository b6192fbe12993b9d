// The front panel of the simulated hardware: one line of words in, text
// out. zelqbusctl sends its command line here through the daemon's control
// socket; tests can use it in-process. "help" lists the commands.
#pragma once
#include <memory>
#include <string>

#include "zelqbus/bus_engine.h"

namespace zelqbus {

class FrontPanel {
 public:
  explicit FrontPanel(std::shared_ptr<BusEngine> engine) : engine_(std::move(engine)) {}

  // Runs one command line. Answers its report; a refused command answers a
  // line beginning "error: ".
  std::string Run(const std::string& line);

  // Set by "shutdown"; the daemon ends when it sees it.
  bool ShutdownAsked() const { return shutdown_; }

 private:
  std::shared_ptr<BusEngine> engine_;
  bool shutdown_ = false;
};

}  // namespace zelqbus
