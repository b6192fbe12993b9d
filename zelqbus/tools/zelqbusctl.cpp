// zelqbusctl: the front panel of the simulated interfaces, through zelqbusd.
//
//   zelqbusctl list | state 1 | unplug 2 | pedal tap | signal 1 3 sine -6 440 | log 30 | help ...
//
// Exit status: 0 done, 1 the daemon refused the command, 2 no daemon or no
// answer from it.
#include <cstdio>
#include <string>

#include "zelqbus/control_socket.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  std::string reply, error;
  if (!zelqbus::SendControl(line.empty() ? "help" : line, &reply, &error)) {
    std::fprintf(stderr, "zelqbusctl: %s\n", error.c_str());
    return 2;
  }
  std::fputs(reply.c_str(), stdout);
  return reply.rfind("error: ", 0) == 0 ? 1 : 0;
}
