#include "ConsoleDialogs.h"

#include "CnslError.h"
#include "FWMediator.h"
#include "LoadPresetDlg.h"
#include "LoadSaveDlg.h"
#include "SavePresetDlg.h"
#include "WinStream.h"

namespace {

constexpr int32_t kReadWrite = 3;

// Where a settings file's failure says it happened.
constexpr char kSourceFile[] = ".\\LoadSaveDlg";
constexpr int32_t kOpenLine = 41;
constexpr int32_t kUseLine = 58;

class ProgramDialogs : public ConsoleDialogs {
 public:
  void RunLoadPreset(FWMediator& model) override { LoadPresetDlg(model).Run(); }
  void RunSavePreset(FWMediator& model) override { SavePresetDlg(model).Run(); }
  void WithSettingsFile(bool load, const std::function<void(CStream&)>& use) override {
    std::unique_ptr<WinStream> stream = LoadSaveDlg(load).TakeStream();
    // A save replaces the old file only when all of it was written.
    if (stream)
      UseSettingsFile(*stream, [&](CStream& s) {
        use(s);
        stream->Finish();
      });
  }
};

}  // namespace

void UseSettingsFile(CStream& stream, const std::function<void(CStream&)>& use) {
  if (!stream.Open(kReadWrite)) throw CnslError(kSourceFile, kOpenLine, kCnslFileFailed);
  try {
    use(stream);
  } catch (CException* e) {
    // The file is closed and the failure shown, not dropped.
    e->Delete();
    stream.Close();
    throw CnslError(kSourceFile, kUseLine, kCnslFileFailed);
  } catch (...) {
    stream.Close();
    throw;
  }
  stream.Close();
}

std::unique_ptr<ConsoleDialogs> NewProgramDialogs() { return std::make_unique<ProgramDialogs>(); }
