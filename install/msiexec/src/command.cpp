/*
 * Turns msiexec's arguments into a Command, or refuses the line as a whole. ParseCommand walks the
 * arguments once: a switch sets the action or the UI level, and other text must be a NAME=value
 * property. Exactly one action with a target is required, wherever it stands among the switches.
 */
#include <cctype>

#include "msiexec/msiexec.h"

namespace msiexec {
namespace {

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which a char above 127 may be, hence the cast
  // to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The UI level a switch names, or empty when it names none.
std::string UiLevel(const std::string& option) {
  if (option == "quiet") return "quiet";
  if (option == "passive") return "passive";
  if (option == "q" || option == "qn") return "none";
  if (option == "qb") return "basic";
  if (option == "qr") return "reduced";
  if (option == "qf") return "full";
  return {};
}

}  // namespace

std::optional<Command> ParseCommand(const std::vector<std::string>& args) {
  Command command;
  bool haveAction = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) return std::nullopt;
    if (arg[0] != '/' && arg[0] != '-') {
      if (arg.find('=') == std::string::npos) return std::nullopt;
      command.properties.push_back(arg);
      continue;
    }
    std::string option = Lower(arg.substr(1));
    if (option == "i" || option == "x" || option == "uninstall") {
      if (haveAction || i + 1 >= args.size()) return std::nullopt;
      haveAction = true;
      command.action = option == "i" ? Action::kInstall : Action::kUninstall;
      // Takes the next argument as it is, even one that begins with '/', and steps over it so the
      // loop does not read it as a switch.
      command.target = args[++i];
    } else if (std::string level = UiLevel(option); !level.empty()) {
      // Later levels overwrite earlier ones: "/quiet /passive /uninstall {code}" ends with
      // "passive".
      command.uiLevel = level;
    } else if (option != "norestart" && option != "promptrestart" && option != "forcerestart") {
      return std::nullopt;
    }
  }
  if (!haveAction || command.target.empty()) return std::nullopt;
  return command;
}

}  // namespace msiexec
