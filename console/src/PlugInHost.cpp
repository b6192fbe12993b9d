/*
 * Loads plug-ins, starts and stops them, and carries mixer state to them. LoadPlugIns asks each
 * registered object for its interface and name, then starts the enabled ones. UpdateSurfaces sends
 * state changes, and Idle gives plug-ins their turn and commits what they changed. Most calls into
 * plug-in code run through Guarded, so an exception ends a pass instead of reaching the console.
 * The two global preferences are shared by all hosts.
 */
#include "PlugInHost.h"

#include <cstring>

#include "DriverFlags.h"
#include "ErrorBoxes.h"
#include "FWMediator.h"
#include "PlugInPrefs.h"
#include "SurfaceChanges.h"
#include "zelq/guid.h"
#include "zelq/text.h"

using namespace DorvelPlugInApi;

namespace {

// Where a failure of a plug-in's "Configure..." says it happened.
constexpr char kSourceFile[] = "PlugInHost";
constexpr int32_t kConfigureLine = 873;

constexpr char kEnabledValue[] = "Enabled";
constexpr char kFollowValue[] = "UIShouldFollowSurfaces";
constexpr char kBackgroundValue[] = "DisableInBackground";

struct GlobalPrefs {
  bool read = false;
  bool followSurfaces = false;
  bool disableInBackground = false;
};

GlobalPrefs& Prefs() {
  static GlobalPrefs prefs;
  return prefs;
}

// Runs a call into plug-in code; whatever it throws stays here. Whether it
// returned normally.
template <class Call>
bool Guarded(Call&& call) {
  try {
    call();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

PlugInHost::PlugInHost(FWMediator& model) : model_(model), thread_(std::this_thread::get_id()) {
  model_.GetCurrentDevice();  // CnslError code 1 without an interface
  model_.SetPlugInHost(this);
  GlobalPrefs& prefs = Prefs();
  // The registry is read once per process; a later host takes over the values in memory, including
  // changes made since.
  if (!prefs.read) {
    prefs.followSurfaces = PlugInPrefs::ReadPreference(kGlobalPrefsSubkey, kFollowValue);
    prefs.disableInBackground = PlugInPrefs::ReadPreference(kGlobalPrefsSubkey, kBackgroundValue);
    prefs.read = true;
  }
}

PlugInHost::~PlugInHost() {
  // First, so that a plug-in stopping below hears of no further state.
  model_.SetPlugInHost(nullptr);
  // Plug-ins are stopped here, while the members are still alive, because Stop passes them this
  // host.
  Unload();
  PlugInPrefs::WritePreference(kGlobalPrefsSubkey, kFollowValue, Prefs().followSurfaces);
  PlugInPrefs::WritePreference(kGlobalPrefsSubkey, kBackgroundValue, Prefs().disableInBackground);
}

bool PlugInHost::UIShouldFollowSurfaces() { return Prefs().followSurfaces; }
void PlugInHost::SetUIShouldFollowSurfaces(bool on) { Prefs().followSurfaces = on; }
bool PlugInHost::DisableInBackground() { return Prefs().disableInBackground; }
void PlugInHost::SetDisableInBackground(bool on) { Prefs().disableInBackground = on; }
void PlugInHost::ForgetPreferencesForTest() { Prefs() = GlobalPrefs{}; }

void PlugInHost::LoadPlugIns() {
  Unload();
  for (const Entry& entry : Objects()) {
    DorvelPlugIn* plugIn = nullptr;
    const bool answered = Guarded([&] {
      // The extra reference keeps the object alive while it is being queried. The reference that
      // QueryInterface returns is the one the record keeps and Unload releases.
      entry.object->AddRef();
      const HRESULT hr = entry.object->QueryInterface(IID_DorvelPlugIn, reinterpret_cast<void**>(&plugIn));
      entry.object->Release();
      if (FAILED(hr)) plugIn = nullptr;
    });
    // An exception ends the loading, whereas an object that merely lacks the interface is skipped.
    // Plug-ins already loaded are still started below.
    if (!answered) break;
    if (!plugIn) continue;
    SurfaceNotification query{};
    query.host = this;
    query.p.scope = kScopePlugIn;
    query.p.kind = kPlugInName;
    bool usable = false;
    const bool ok = Guarded([&] {
      // A version mismatch returns normally, so ok stays true and the next object is tried; a
      // throw leaves ok false and ends the loop. In both cases the interface is released first.
      if (plugIn->GetApiVersion() != kPlugInApiVersion) return;
      plugIn->Query(&query);
      usable = true;
    });
    if (!usable) {
      Guarded([&] { plugIn->Release(); });
      if (!ok) break;
      continue;
    }
    PlugIn record{plugIn, {}, false, {}};
    // The plug-in's text need not be terminated.
    std::memcpy(record.name, query.p.text, strnlen(query.p.text, kTextSize - 1));
    record.prefsKey = PrefsKeyFor(record.name, entry.clsid);
    plugIns_.push_back(std::move(record));
  }
  StartPlugIns();
}

// A name is the plug-in's own text: it must not pick another key than its
// own, nor share one with another plug-in.
std::string PlugInHost::PrefsKeyFor(const char* name, const CLSID& clsid) const {
  // A backslash would separate registry subkeys, so "A\B" becomes "A_B". A plug-in without a name
  // is filed under its class id.
  std::string key = name;
  for (char& c : key)
    if (c == '\\') c = '_';
  if (key.empty()) return zelq::GuidText(clsid);
  // Registry keys ignore case, so the comparison does too: after "Surface", a plug-in named
  // "SURFACE" gets its class id appended. This depends on plugIns_ holding the plug-ins loaded so
  // far.
  for (const PlugIn& other : plugIns_)
    if (zelq::EqualsNoCase(other.prefsKey, key)) return key + " " + zelq::GuidText(clsid);
  return key;
}

void PlugInHost::StartPlugIns() {
  for (PlugIn& record : plugIns_) {
    record.enabled = PlugInPrefs::ReadPreference(record.prefsKey, kEnabledValue);
    // enabled records the user's choice, not whether the plug-in is running. An enabled one held
    // back in the background is started later by SetActive.
    if (record.enabled && (active_ || !DisableInBackground())) Guarded([&] { record.plugIn->Start(this); });
  }
}

void PlugInHost::Unload() {
  // All choices are saved before the first Stop, so a plug-in that misbehaves while stopping
  // cannot lose them.
  for (const PlugIn& record : plugIns_) PlugInPrefs::WritePreference(record.prefsKey, kEnabledValue, record.enabled);
  for (const PlugIn& record : plugIns_) {
    if (record.enabled) Guarded([&] { record.plugIn->Stop(this); });
    Guarded([&] { record.plugIn->Release(); });
  }
  plugIns_.clear();
}

// Commits are deferred while the plug-ins run, so many sets in one pass end in a single
// CommitMixer. Guarded keeps a throwing plug-in from skipping the line that ends the deferral.
void PlugInHost::Idle() {
  const bool offline = IsDeviceOffline();
  if (!offline) model_.SetDeferCommits(true);
  for (const PlugIn& record : plugIns_) {
    if (record.enabled && !Guarded([&] { record.plugIn->Idle(this); })) break;
  }
  if (!offline) model_.SetDeferCommits(false);
  if (commitPending_) {
    // Cleared before the commit, so a set made during it would be kept for the next pass.
    commitPending_ = false;
    model_.CommitMixer();
  }
}

void PlugInHost::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  // Without the background preference, plug-ins run regardless of activation; only the new state
  // is remembered.
  if (!DisableInBackground()) return;
  for (const PlugIn& record : plugIns_) {
    if (!record.enabled) continue;
    if (!Guarded([&] { active ? record.plugIn->Start(this) : record.plugIn->Stop(this); })) break;
  }
}

// Without plug-ins the state is not recorded, so firstPass_ stays set and the first plug-in loaded
// gets the full state rather than differences.
void PlugInHost::UpdateSurfaces(const MixerSnapshot& state) {
  if (plugIns_.empty()) return;
  const SurfaceChanges changes(model_);
  const auto records = firstPass_ ? changes.FirstPass(state) : changes.Differences(previousState_, state);
  firstPass_ = false;
  // Recorded before delivery, so a plug-in that calls GetParameter from Notify reads the state it
  // is being told about.
  previousState_ = state;
  for (const SurfaceParameter& p : records) queue_.push_back({this, p, 0});
  bool delivering = true;
  for (const PlugIn& record : plugIns_) {
    if (!record.enabled) continue;
    for (const SurfaceNotification& queued : queue_) {
      // Each plug-in gets its own copy: one that writes into the record
      // cannot change what the next one hears.
      SurfaceNotification copy = queued;
      if (!(delivering = Guarded([&] { record.plugIn->Notify(&copy); }))) break;
    }
    if (!delivering) break;
  }
  // Emptied even when delivery broke off, so the next update does not repeat old records.
  queue_.clear();
}

void PlugInHost::Send(DorvelPlugIn* target, uint32_t scope, uint32_t kind) {
  SurfaceNotification n{};
  n.host = this;
  n.p.scope = scope;
  n.p.kind = kind;
  target->Notify(&n);
}

void PlugInHost::BroadcastRefresh() {
  for (const PlugIn& record : plugIns_)
    if (!Guarded([&] { Send(record.plugIn, kScopeHost, kHostRefresh); })) break;
}

void PlugInHost::TogglePlugIn(size_t index) {
  PlugIn& record = plugIns_.at(index);
  // The flag flips only if the plug-in's call returned normally; a failed Start leaves it
  // disabled.
  if (Guarded([&] { record.enabled ? record.plugIn->Stop(this) : record.plugIn->Start(this); }))
    record.enabled = !record.enabled;
}

void PlugInHost::ConfigurePlugIn(size_t index) {
  DorvelPlugIn* target = plugIns_.at(index).plugIn;
  // Runs outside Guarded on purpose of the caller's report: RunShowingFailures gets the failure
  // together with the place to name.
  RunShowingFailures(kSourceFile, kConfigureLine, [&] { Send(target, kScopeHost, kHostConfigure); });
}
