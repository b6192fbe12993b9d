// The driver's sessions and clients.
//
// A session is one open connection of a program (or kernel driver) to the
// driver; it receives records through its sink and is known by a cookie. A
// client registers with the cookie of its session and a callback; records
// for it go to that session with its callback in front.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DriverProtocol.h"
#include "zelqbus/status.h"
#include "zelqbus/timecode.h"

namespace zelqbus {

// Which event raises which notification flag is the driver's own choice.
enum NotifyFlag : uint32_t {
  kNotifyOffline = NotifyOffline,
  kNotifyDevicesChanged = NotifyDevicesChanged,
  kNotifySetupChanged = NotifyChanged20,  // sample rate, clock source, buffer size, pedal, wave options
  kNotifyPedalKey = NotifyPedalKey,
  kNotifyDeviceChanged = NotifyChanged100,  // an interface's options, optical modes, monitor, phones; timecode
  kNotifyTalkbackChanged = NotifyChanged200,
  kNotifyMixerChanged = NotifyChanged400,
  kNotifyPresetLoaded = NotifyChanged800,
};

enum RecordType : uint32_t { kRecordNotify = RecordNotify, kRecordPosition = RecordPosition };

inline constexpr uint32_t kClientModeMax = 3;  // 0 kernel, 1 and 2 programs, 3 setup

// A callback as a client registered it: handed back untouched in its records.
struct CallbackRef {
  uint64_t function = 0;
  uint64_t context = 0;
  uint64_t context2 = 0;
  bool operator==(const CallbackRef&) const = default;
};

struct BusRecord {
  uint32_t type = 0;
  CallbackRef callback;
  std::array<uint32_t, 3> words{};  // notify: flags, second word, third word
  PositionData position;            // position records
};

// What a period record carries besides its callback, in the record's
// order: the period's value, then its input and output areas.
struct PeriodWords {
  uint64_t value = 0;
  void* inputs = nullptr;
  void* outputs = nullptr;
};

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // False when the session could not take the record (its ring is full).
  virtual bool Deliver(const BusRecord& record) = 0;
  // An audio period for a client's period callback; false when the session
  // takes no periods (only the kernel's do).
  virtual bool DeliverPeriod(const CallbackRef&, const PeriodWords&) { return false; }
};

// Those a kind of record goes to, as of one change: each with its callback.
struct Recipient {
  uint64_t cookie = 0;
  CallbackRef callback;
  std::shared_ptr<RecordSink> sink;
};
using Recipients = std::vector<Recipient>;

// Takes the records of queued sessions (the rings of programs) to them
// after the change that made them, off the engine's lock: a change costs
// its maker one hand-over however many sessions hear of it.
class RecordOutbox {
 public:
  virtual ~RecordOutbox() = default;
  // The record to every recipient but those of session `except` (0: none),
  // each with its own callback; in the order sent.
  virtual void Send(std::shared_ptr<const Recipients> to, const BusRecord& record, uint64_t except) = 0;
};

struct Session {
  uint64_t cookie = 0;
  RecordSink* sink = nullptr;
  std::shared_ptr<RecordSink> queued;  // set instead for a session whose records go through the outbox
  std::string name;                    // the program's, shown as the frame-rate owner
  uint64_t owner = 0;                  // the connection (or kernel driver) that opened it; 0: none
};

struct Client {
  uint32_t id = 0;
  uint32_t mode = 0;
  uint64_t cookie = 0;  // 0: registered without a session, gets no records
  CallbackRef notify;
  std::optional<CallbackRef> position;
  std::optional<CallbackRef> period;
  bool primed = false;
  bool started = false;
  bool mixer = false;
  std::set<uint32_t> outputs;  // enabled output channels
};

// A client with a session, and the sink its records go to.
struct ClientWithSink {
  const Client* client;
  RecordSink* sink;
};

// Clients one owner may hold at once: far more than a program registers,
// few enough that a program looping on registration cannot grow the driver.
inline constexpr size_t kMaxClientsPerOwner = 64;

class ClientRegistry {
 public:
  ClientRegistry();
  // A copy's cached clients would point into this one.
  ClientRegistry(const ClientRegistry&) = delete;
  ClientRegistry& operator=(const ClientRegistry&) = delete;

  // A new session delivering through the sink (not owned; it must outlive
  // the session) at once; answers its cookie, never 0. Sessions of one owner
  // share their clients and the owner's bound.
  uint64_t OpenSession(RecordSink* sink, std::string name, uint64_t owner = 0);
  // The same for a session whose records go through the outbox.
  uint64_t OpenQueuedSession(std::shared_ptr<RecordSink> sink, std::string name, uint64_t owner);
  // Not owned; set before the first queued session opens.
  void SetOutbox(RecordOutbox* outbox) { outbox_ = outbox; }
  // Ends the session and unregisters its clients; answers their ids.
  std::vector<uint32_t> CloseSession(uint64_t cookie);
  const Session* FindSession(uint64_t cookie) const;

  // kBadParameter for a mode above 3 or a cookie naming no session;
  // kNeedsMemory when the session's owner holds kMaxClientsPerOwner.
  Status Register(uint32_t mode, const CallbackRef& callback, uint64_t cookie, uint32_t* id);
  // Whether a command sent through `session` may act on client `id`: both
  // sessions have the same owner.
  bool MayActOn(uint64_t session, uint32_t id) const;
  // kUnknownClient for an id not registered.
  Status Unregister(uint32_t id);
  // The client may be changed until the next record is sent.
  Status Lookup(uint32_t id, Client** client);
  const std::map<uint32_t, Client>& All() const { return clients_; }
  // The clients with a session, in id order: what each audio period walks,
  // kept until a client or session comes or goes. A client's own fields are
  // read where it lies, so changes made through Lookup show at once.
  const std::vector<ClientWithSink>& WithSinks() { return withSinksStale_ ? KeepWithSinks() : withSinks_; }
  // The name of the client's session ("" without one).
  std::string NameOf(uint32_t id) const;
  bool AnyStarted() const;

  // A notify record to every client with a session, except those of the
  // session `except` (0: none excepted). Answers the records delivered at
  // once; those of queued sessions go through the outbox.
  uint32_t Notify(uint32_t flags, uint32_t second, uint32_t third, uint64_t except = 0);
  // A position record to every client with a position callback.
  uint32_t Position(const PositionData& data);
  // Records that sessions could not take.
  uint64_t Dropped() const { return dropped_; }
  // Counts the times interfaces came, went or changed, told or not.
  uint64_t DeviceChanges() const { return deviceChanges_; }

 private:
  const std::vector<ClientWithSink>& KeepWithSinks();
  // Who gets a kind of record: the sessions that take it at once, and those
  // the outbox takes it to. Made again after the clients change.
  struct Fanout {
    struct Direct {
      uint64_t cookie;
      CallbackRef callback;
      RecordSink* sink;
    };
    std::vector<Direct> direct;
    std::shared_ptr<const Recipients> queued;  // null for none
  };
  struct Fanouts {
    Fanout notify, position;
  };
  const Fanouts& Targets();
  uint32_t Send(const Fanout& to, const BusRecord& record, uint64_t except);

  uint64_t OwnerOf(uint64_t cookie) const;

  std::map<uint64_t, Session> sessions_;
  RecordOutbox* outbox_ = nullptr;
  std::optional<Fanouts> fanouts_;  // none while it must be made again
  std::map<uint32_t, Client> clients_;
  std::map<uint64_t, size_t> heldByOwner_;  // clients of sessions with an owner
  std::vector<ClientWithSink> withSinks_;
  bool withSinksStale_ = true;
  uint64_t salt_;
  uint64_t sessionsOpened_ = 0;
  uint32_t nextClient_ = 0x101;
  uint64_t dropped_ = 0;
  uint64_t deviceChanges_ = 0;
};

}  // namespace zelqbus
