// What sits between the audio setup program's dialogs (and the pedal
// service) and the driver: the program's client registration with the flag
// word its notifications fold into, the configuration token, the two
// failures the programs throw and the warning boxes that show them.
//
// The setup program shows a box for each failure at these call sites; the
// pedal service builds the same classes with FailureBoxes::Silent and only
// sees the failure rethrown.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "CnslError.h"
#include "CommandStubs.h"
#include "DriverProtocol.h"
#include "windows.h"

// Whether the glue's own call sites show a failure before rethrowing it.
enum class FailureBoxes { Show, Silent };

inline constexpr char kConfigBoxCaption[] = "ZELQ Audio";

// An application failure, thrown by value. Its codes are those of
// CnslErrors; this box shows code 0 and unknown codes too.
class FWCnslError {
 public:
  // file must outlive the error (a source file name literal).
  FWCnslError(const char* file, int32_t line, int32_t code) : file(file), line(line), code(code) {}

  // The box text, at most 511 characters.
  std::string Text() const;
  // The warning box: no owner, caption "ZELQ Audio".
  void Show() const;

  const char* file;
  int32_t line;
  int32_t code;
};

// A nonzero driver status with the call site that received it, thrown by
// value. It is also the call-site record: a call site creates one with code
// 0, passes Status() as the first field of the block and calls Check().
class FWCnslException {
 public:
  // file must outlive the record (a source file name literal).
  FWCnslException(const char* file, int32_t line) : status{}, file(file), line(line) {}

  ApiStatus* Status() { return &status; }
  int32_t Code() const { return status.code; }
  // The driver's source file, bounded by its 80 bytes.
  std::string_view DriverFile() const { return DriverFileOf(status); }
  // Throws a copy of the record when the code is nonzero.
  void Check() const;

  // The box text: the program's string of the code's id when it has a
  // non-empty one, else a text formatted by code (at most 511 characters).
  std::string Text() const;
  void Show() const;

  ApiStatus status;
  const char* file;
  int32_t line;
};

// What CnslCallChecked calls on a setup call site.
inline void ThrowIfDriverError(const FWCnslException& site) { site.Check(); }

// Sends one command through its stub from a call-site record at this line,
// throws FWCnslException on a driver error and yields the command's answer:
//   uint32_t rate = FW_CALL(GetSampleRate);
#define FW_CALL(Stub, ...)                                     \
  CnslCallChecked(FWCnslException(ZELQ_SOURCE_FILE, __LINE__), \
                  [&](ApiStatus* fwStatus_) { return stubs::Stub(fwStatus_ __VA_OPT__(, ) __VA_ARGS__); })

// The setup program's string table entries the driver box reads: the driver
// error texts under ids 1-26 (id = code) and the words under ids 50-54.
std::map<UINT, std::string> ConfigErrorStrings();

// The program's registration as a driver client. Constructing registers
// (the process's first command starts the driver session); destroying
// unregisters and ends the session, so the next command starts a new one.
class ClientRegistration {
 public:
  // Registers with its own callback: notifications fold into the flags.
  explicit ClientRegistration(uint32_t mode, FailureBoxes boxes = FailureBoxes::Show);
  // Registers the caller's callback, with client mode 2 when mode2 else 1.
  ClientRegistration(const CallbackDescriptor& callback, bool mode2, FailureBoxes boxes = FailureBoxes::Show);
  // Unregisters a nonzero client id (failures ignored), then ends the session.
  ~ClientRegistration();
  ClientRegistration(const ClientRegistration&) = delete;
  ClientRegistration& operator=(const ClientRegistration&) = delete;

  // A notification (worker thread): ORs the flags in, then sets pending.
  void OnNotification(uint32_t flags, uint32_t word2, uint32_t word3);
  // UI thread: pending, cleared. Take it before the flags.
  bool TakePending();
  // UI thread: the flags gathered since the last take, cleared.
  uint32_t TakeFlags();

  uint32_t ClientId() const { return clientId_; }

 private:
  static uint32_t Notify(void* context, uint32_t flags, uint32_t word2, uint32_t word3);
  void Register(uint32_t mode, const CallbackDescriptor& callback, FailureBoxes boxes, int32_t line);

  uint32_t clientId_ = 0;
  std::atomic<bool> pending_{false};
  std::atomic<uint32_t> flags_{0};
};

// The configuration token the setup program holds while its main dialog
// lives and passes to the commands that change the configuration.
class ConfigToken {
 public:
  // Acquires the token.
  explicit ConfigToken(FailureBoxes boxes = FailureBoxes::Show);
  // Releases an acquired nonzero token. Never throws: a failed release is
  // kept for TakeReleaseFailure.
  ~ConfigToken();
  ConfigToken(const ConfigToken&) = delete;
  ConfigToken& operator=(const ConfigToken&) = delete;

  uint32_t Value() const { return value_; }
  bool IsAcquired() const { return acquired_; }

  // The failure of the last release that failed, taken (UI thread).
  static std::optional<FWCnslException> TakeReleaseFailure();

 private:
  uint32_t value_ = 0;
  bool acquired_ = false;
};
