// The stand-in for the Windows Installer's command-line program: it installs
// and removes "products" of the machine from package files of ours and keeps
// the table of installed products.
//
// A package is a text file of "Name=value" lines with at least ProductCode
// (a GUID in braces); ProductName and ProductVersion are kept when given.
//
// Every run is added to the journal, MachineRoot()/msi/journal, one line per
// run: "<action> <target> ui=<level> result=<code> cwd=<current folder>
// cmdline=<the command line it was started with>".
// For tests that watch runs as they happen, the machine settings
// "msiexec.notify" (a FIFO that gets "<action>\n" when a run starts) and
// "msiexec.hold" (a FIFO from which a run reads one byte before it ends)
// may be set.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace msiexec {

// Exit codes, the Windows Installer's own numbers.
inline constexpr int kSuccess = 0;
inline constexpr int kUnknownProduct = 1605;
inline constexpr int kPackageOpenFailed = 1619;
inline constexpr int kPackageInvalid = 1620;
inline constexpr int kInvalidCommandLine = 1639;

enum class Action { kInstall, kUninstall };

// What a command line asks for.
struct Command {
  Action action = Action::kInstall;
  std::string target;                   // a package path or a product code
  std::string uiLevel = "full";         // "quiet", "passive", "basic", "reduced", "none" or "full"
  std::vector<std::string> properties;  // NAME=value pairs, as given
};

// Reads the arguments (without the program name). Switches begin with '/'
// or '-' and are taken without regard to case: /i and /x (or /uninstall)
// with their target, the UI levels /q[n|b|r|f], /quiet and /passive (the
// last one given counts), /norestart, /promptrestart and /forcerestart.
// Nothing, a second action or anything unknown is refused.
std::optional<Command> ParseCommand(const std::vector<std::string>& args);

struct Product {
  std::string code;  // "{B64D2E91-...}" as the package gives it
  std::string name;
  std::string version;
  std::string package;  // the Windows path it was installed from
};

// The installed products of the machine.
std::vector<Product> InstalledProducts();

// Carries out a command and answers the exit code. Product codes compare
// without regard to case; a package path is a Windows path of the machine,
// relative ones against the current directory. The command line (UTF-8) is
// only recorded.
int Run(const Command& command, const std::string& commandLine);

}  // namespace msiexec
