// The preset dialogs and the settings-file chooser as the console runs them.
// The program's own run the real dialogs; tests give their own.
#pragma once
#include <functional>
#include <memory>

class CStream;
class FWMediator;

class ConsoleDialogs {
 public:
  virtual ~ConsoleDialogs() = default;
  // Run modally; driver failures pass as CnslException.
  virtual void RunLoadPreset(FWMediator& model) = 0;
  virtual void RunSavePreset(FWMediator& model) = 0;
  // Calls use with the chosen file's open stream; nothing when cancelled.
  // A file that cannot be opened or fails while in use is CnslError code 2.
  virtual void WithSettingsFile(bool load, const std::function<void(CStream&)>& use) = 0;
};

// Opens the stream, hands it to use and closes it whatever happens; open
// and file failures become CnslError code 2.
void UseSettingsFile(CStream& stream, const std::function<void(CStream&)>& use);

std::unique_ptr<ConsoleDialogs> NewProgramDialogs();
