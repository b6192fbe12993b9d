/*
 * Keeps sessions and the clients registered on them, decides which session may use a client, and
 * passes records on to them. Clients name their session by cookie, and sessions with the same
 * nonzero owner share access and a client limit. Changes to the clients drop the cached recipient
 * lists, which Targets rebuilds for the next record. Direct sinks get a record during Send, queued
 * ones through the outbox. Nothing here locks, so callers must take turns.
 */
#include "zelqbus/client_registry.h"

#include <random>

namespace zelqbus {

namespace {

// Each step can be undone, so different inputs give different results, and consecutive session
// numbers become cookies that look unrelated.
uint64_t Scramble(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

}  // namespace

ClientRegistry::ClientRegistry() : salt_((uint64_t{std::random_device{}()} << 32) | std::random_device{}()) {}

uint64_t ClientRegistry::OpenSession(RecordSink* sink, std::string name, uint64_t owner) {
  uint64_t cookie;
  do {
    // A cookie of 0 stands for no session throughout, so it is skipped like one already in use.
    cookie = Scramble(salt_ + ++sessionsOpened_);
  } while (cookie == 0 || sessions_.count(cookie));
  sessions_[cookie] = {cookie, sink, nullptr, std::move(name), owner};
  // The recipient lists can stay: a new session has no clients yet.
  withSinksStale_ = true;
  return cookie;
}

uint64_t ClientRegistry::OpenQueuedSession(std::shared_ptr<RecordSink> sink, std::string name, uint64_t owner) {
  // The plain sink stays null, which keeps queued sessions out of KeepWithSinks; Targets finds
  // them by the queued sink.
  uint64_t cookie = OpenSession(nullptr, std::move(name), owner);
  sessions_[cookie].queued = std::move(sink);
  return cookie;
}

std::vector<uint32_t> ClientRegistry::CloseSession(uint64_t cookie) {
  std::vector<uint32_t> gone;
  if (!sessions_.count(cookie)) return gone;
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->second.cookie == cookie) {
      gone.push_back(it->first);
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
  // Has to come before the session is erased, because OwnerOf looks it up. Clients that are gone
  // were counted in Register, so the owner's entry exists.
  if (uint64_t owner = OwnerOf(cookie); owner && !gone.empty()) {
    auto held = heldByOwner_.find(owner);
    held->second -= gone.size();
    if (held->second == 0) heldByOwner_.erase(held);
  }
  sessions_.erase(cookie);
  withSinksStale_ = true;
  fanouts_.reset();
  return gone;
}

uint64_t ClientRegistry::OwnerOf(uint64_t cookie) const {
  const Session* s = FindSession(cookie);
  return s ? s->owner : 0;
}

bool ClientRegistry::MayActOn(uint64_t session, uint32_t id) const {
  auto it = clients_.find(id);
  if (it == clients_.end() || !session) return false;
  if (it->second.cookie == session) return true;
  uint64_t owner = OwnerOf(session);
  // Two sessions of owner 3 may use each other's clients. Owner 0 matches nobody, so such a
  // session reaches only its own.
  return owner && owner == OwnerOf(it->second.cookie);
}

const Session* ClientRegistry::FindSession(uint64_t cookie) const {
  auto it = sessions_.find(cookie);
  return it == sessions_.end() ? nullptr : &it->second;
}

Status ClientRegistry::Register(uint32_t mode, const CallbackRef& callback, uint64_t cookie, uint32_t* id) {
  // A cookie of 0 is accepted and makes a client without a session, which gets no records; an
  // unknown nonzero cookie is refused.
  if (mode > kClientModeMax || (cookie && !sessions_.count(cookie)))
    return Status::Error(Code::kBadParameter, file::kClients);
  uint64_t owner = OwnerOf(cookie);
  // Checked before anything is changed, so a refused registration takes neither an id nor a place
  // in the count.
  if (owner && heldByOwner_[owner] >= kMaxClientsPerOwner) return Status::Error(Code::kNeedsMemory, file::kClients);
  // Ids wrap around in a long-running driver; one still held is skipped.
  while (nextClient_ < 0x101 || clients_.count(nextClient_)) ++nextClient_;
  if (owner) ++heldByOwner_[owner];
  Client c;
  // The loop above stopped at a free id of 0x101 or higher; after a wrap to 0 it counts up to
  // 0x101 again.
  c.id = nextClient_++;
  c.mode = mode;
  c.cookie = cookie;
  c.notify = callback;
  clients_[c.id] = c;
  withSinksStale_ = true;
  fanouts_.reset();
  *id = c.id;
  return Status::Ok();
}

Status ClientRegistry::Unregister(uint32_t id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Status::Error(Code::kUnknownClient, file::kClients);
  if (uint64_t owner = OwnerOf(it->second.cookie)) {
    // The entry goes with the owner's last client, so the map does not grow with owners that hold
    // none.
    if (--heldByOwner_[owner] == 0) heldByOwner_.erase(owner);
  }
  clients_.erase(it);
  withSinksStale_ = true;
  fanouts_.reset();
  return Status::Ok();
}

Status ClientRegistry::Lookup(uint32_t id, Client** client) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return Status::Error(Code::kUnknownClient, file::kClients);
  *client = &it->second;
  // The caller can change the callback or position through this pointer, so the cached lists are
  // dropped in advance. Such changes have to be made before the next record is sent.
  fanouts_.reset();
  return Status::Ok();
}

const std::vector<ClientWithSink>& ClientRegistry::KeepWithSinks() {
  withSinks_.clear();
  for (const auto& [id, c] : clients_) {
    const Session* s = c.cookie ? FindSession(c.cookie) : nullptr;
    // These pointers lead into clients_ and hold only until a client is removed, which is why each
    // removal marks the list stale.
    if (s && s->sink) withSinks_.push_back({&c, s->sink});
  }
  withSinksStale_ = false;
  return withSinks_;
}

std::string ClientRegistry::NameOf(uint32_t id) const {
  auto it = clients_.find(id);
  if (it == clients_.end()) return {};
  const Session* s = FindSession(it->second.cookie);
  return s ? s->name : std::string();
}

bool ClientRegistry::AnyStarted() const {
  for (auto& [id, c] : clients_)
    if (c.started) return true;
  return false;
}

const ClientRegistry::Fanouts& ClientRegistry::Targets() {
  if (fanouts_) return *fanouts_;
  Fanouts f;
  // Shared, so that a list already handed to the outbox stays whole when the cache is dropped and
  // a new one is built.
  auto queued = std::make_shared<Recipients>(), queuedPosition = std::make_shared<Recipients>();
  for (auto& [id, c] : clients_) {
    const Session* s = FindSession(c.cookie);
    if (!s) continue;
    if (s->queued) {
      queued->push_back({c.cookie, c.notify, s->queued});
      if (c.position) queuedPosition->push_back({c.cookie, *c.position, s->queued});
    } else if (s->sink) {
      f.notify.direct.push_back({c.cookie, c.notify, s->sink});
      if (c.position) f.position.direct.push_back({c.cookie, *c.position, s->sink});
    }
  }
  // An empty list is left null, and Send then passes the outbox by.
  if (!queued->empty()) f.notify.queued = std::move(queued);
  if (!queuedPosition->empty()) f.position.queued = std::move(queuedPosition);
  fanouts_ = std::move(f);
  return *fanouts_;
}

uint32_t ClientRegistry::Send(const Fanout& to, const BusRecord& record, uint64_t except) {
  uint32_t delivered = 0;
  for (const Fanout::Direct& d : to.direct) {
    // Leaves out one session. An except of 0 leaves out nobody, as a session's cookie is not 0.
    if (d.cookie == except) continue;
    // Copied because each recipient gets its own callback in the record.
    BusRecord r = record;
    r.callback = d.callback;
    if (d.sink->Deliver(r))
      ++delivered;
    else
      ++dropped_;
  }
  if (to.queued && outbox_) outbox_->Send(to.queued, record, except);
  // Counts direct deliveries alone: with 2 direct sinks accepting and 3 queued recipients the
  // result is 2.
  return delivered;
}

uint32_t ClientRegistry::Notify(uint32_t flags, uint32_t second, uint32_t third, uint64_t except) {
  // Counted even when no client is there to hear it, since the engine compares this number to
  // notice interface changes.
  if (flags & kNotifyDevicesChanged) ++deviceChanges_;
  BusRecord r;
  r.type = kRecordNotify;
  r.words = {flags, second, third};
  return Send(Targets().notify, r, except);
}

uint32_t ClientRegistry::Position(const PositionData& data) {
  BusRecord r;
  r.type = kRecordPosition;
  r.position = data;
  return Send(Targets().position, r, 0);
}

}  // namespace zelqbus
