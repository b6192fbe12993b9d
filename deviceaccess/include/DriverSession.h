// The program's session with the bus driver: the device handle, the session
// block shared with the driver, the worker thread that delivers the driver's
// records, and the calls that send commands.
//
// Commands are sent from one thread (the UI thread); every record is
// delivered on the worker thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "DriverProtocol.h"
#include "win32/devio.h"
#include "win32/files.h"
#include "win32/synch.h"

// The bus driver's device handle and the control-code form it takes.
class DriverDevice {
 public:
  DriverDevice() = default;
  ~DriverDevice();  // closes a valid handle
  DriverDevice(const DriverDevice&) = delete;
  DriverDevice& operator=(const DriverDevice&) = delete;

  // Opens "\\.\name" and probes whether the driver takes composed control
  // codes. False when the device cannot be opened.
  bool Open(const char* name);
  // One control request by number; false without a call when the handle is
  // invalid, else the success of DeviceIoControl.
  bool Control(uint32_t request, void* in, uint32_t inSize, void* out, uint32_t outSize, DWORD* returned);

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool UsesIoctlCodes() const { return useIoctlCodes_ != 0; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  uint32_t useIoctlCodes_ = 0;
};

// A session: owns the block, the device and the worker thread. Dispatch says
// what a record means to the program.
class ClientModeApiSession {
 public:
  virtual ~ClientModeApiSession();
  ClientModeApiSession(const ClientModeApiSession&) = delete;
  ClientModeApiSession& operator=(const ClientModeApiSession&) = delete;

  // True unless the driver answered the start of the session and the session
  // has not been told to stop.
  virtual bool IsNotRunning() const;
  // Delivers one record; runs on the worker thread only.
  virtual void Dispatch(uint32_t type, const uint8_t* payload) = 0;

  // One control request with the session's block. False when it did not
  // reach the driver (no device, or the request was refused); *answer is the
  // driver's 32-bit answer, 0 then.
  bool Transact(uint32_t request, uint32_t value, uint64_t argument, uint32_t* answer);
  // Transact's answer alone.
  uint32_t Send(uint32_t request, uint32_t value, uint64_t argument);
  // CtlCallApi with an opcode and its argument.
  uint32_t Call(uint32_t opcode, uint64_t argument);
  // The driver's cookie for this session, 0 when not running.
  uint64_t QuerySession();

  SessionBlock* Block() const { return block_; }

  // Worker threads of all sessions that have not yet ended.
  static int LiveWorkers();

 protected:
  ClientModeApiSession();
  // Creates the worker once the derived object is complete and waits up to
  // a second for the driver's answer to the start.
  void Start();
  // Stops the worker and waits for it to end; the derived destructor calls
  // it first, so no record reaches a half-destroyed object.
  void StopWorker();

 private:
  enum class State : uint8_t { Starting, Running, NotRunning, Stopping };

  static DWORD WINAPI SessionThreadStart(LPVOID block);
  friend void WINAPI SessionApcRoutine(ULONG_PTR record);
  void WorkerLoop();
  void DrainRing();
  void AckApcRecord(DriverRecord* record);

  SessionBlock* block_ = nullptr;
  std::unique_ptr<DriverDevice> device_;
  HANDLE event_ = nullptr;
  HANDLE startEvent_ = nullptr;
  HANDLE thread_ = nullptr;
  std::atomic<State> state_{State::Starting};
  uint32_t readIndex_ = 0;  // worker only
  bool workerJoined_ = false;
};

// The session of the programs: records go to the client callback named in
// their payload.
class Audio_ClientModeApiSession final : public ClientModeApiSession {
 public:
  // Constructs the session and starts its worker.
  static std::unique_ptr<Audio_ClientModeApiSession> Create();
  ~Audio_ClientModeApiSession() override;
  void Dispatch(uint32_t type, const uint8_t* payload) override;

 private:
  Audio_ClientModeApiSession() = default;
};

// Runs a record the driver queued to the worker thread inside its wait.
void WINAPI SessionApcRoutine(ULONG_PTR record);

// The process-wide session; null until the first command and after
// EndApiSession.
ClientModeApiSession* CurrentApiSession();

// The version handshake on the process-wide session: 0 compatible, else the
// status code to report (15 when the handshake did not reach the driver).
uint32_t CheckApiVersion();

// Sends one command. The block starts with the caller's ApiStatus address;
// the size is not sent. Starts the process-wide session first when there is
// none: when it cannot start, the status gets 15 (or the refused
// handshake's code) with an empty driver file and the result is 0. A request
// that does not reach the driver also gets 15.
uint32_t CallApi(uint32_t opcode, void* block, uint32_t size);

// Registers the program as a driver client (RegisterClient with the
// session's cookie); the client id, 0 when not registered.
uint32_t OpenApiClient(ApiStatus* status, uint32_t mode, const CallbackDescriptor& callback);

// Deletes the process-wide session, if any.
void EndApiSession();
