// The console's control-surface plug-in host: loads the registered plug-ins,
// starts the enabled ones, runs them on every idle pass, tells them every
// change of the mixer state and answers their requests to read and change
// mixer parameters through the mixer model.
//
// Everything runs on the console's UI thread; requests from any other thread
// are refused. No failure of a plug-in reaches the console and no failure of
// the console reaches a plug-in.
#pragma once
#include <string>
#include <thread>
#include <vector>

#include "DorvelPlugInApi.h"
#include "MixerClients.h"
#include "MixerSnapshot.h"
#include "PlugInList.h"

class FWMediator;

class PlugInHost : public DorvelPlugInApi::DorvelPlugInHost, public PlugInList, public PlugInHostClient {
 public:
  // Registers with the model as its plug-in host, creates the plug-in
  // objects and reads the two preferences once per process. CnslError code 1
  // when the model has no interface.
  explicit PlugInHost(FWMediator& model);
  // Unloads the plug-ins, writes the preferences, releases the objects and
  // leaves the model.
  ~PlugInHost() override;

  // Asks each object for the plug-in interface and its name, and starts the
  // enabled plug-ins. Unloads what was loaded before.
  void LoadPlugIns();
  // One idle pass of every enabled plug-in; the mixer changes they make are
  // committed once afterwards.
  void Idle();
  // The console window became active or inactive; with DisableInBackground
  // the enabled plug-ins are started or stopped.
  void SetActive(bool active);

  // PlugInHostClient
  void UpdateSurfaces(const MixerSnapshot& state) override;
  void BroadcastRefresh() override;

  // DorvelPlugInHost
  int32_t GetApiVersion() override { return DorvelPlugInApi::kPlugInApiVersion; }
  bool GetParameter(DorvelPlugInApi::SurfaceParameter* parameter) override;
  bool SetParameter(DorvelPlugInApi::SurfaceParameter* parameter) override;

  // --- The "Control Surfaces" menu ---

  size_t PlugInCount() const { return plugIns_.size(); }
  const char* PlugInName(size_t index) const { return plugIns_.at(index).name; }
  bool PlugInEnabled(size_t index) const { return plugIns_.at(index).enabled; }
  // Stops an enabled plug-in or starts a disabled one, then flips its flag
  // (unless the call failed). Stored at unload.
  void TogglePlugIn(size_t index);
  // Asks the plug-in to open its configuration; a console failure shows its box.
  void ConfigurePlugIn(size_t index);

  // The two host-wide preferences.
  static bool UIShouldFollowSurfaces();
  static void SetUIShouldFollowSurfaces(bool on);
  static bool DisableInBackground();
  static void SetDisableInBackground(bool on);
  // Makes the next host read the preferences again. For tests.
  static void ForgetPreferencesForTest();

 private:
  using DorvelPlugIn = DorvelPlugInApi::DorvelPlugIn;

  struct PlugIn {
    DorvelPlugInApi::DorvelPlugIn* plugIn;  // one reference held
    char name[DorvelPlugInApi::kTextSize];
    bool enabled;
    std::string prefsKey;  // the subkey of its preferences
  };

  void Unload();
  void StartPlugIns();
  // The subkey of a plug-in's preferences: its name as one key name, unique
  // among the loaded plug-ins.
  std::string PrefsKeyFor(const char* name, const CLSID& clsid) const;
  void Send(DorvelPlugIn* target, uint32_t scope, uint32_t kind);

  bool Get(DorvelPlugInApi::SurfaceParameter& p);
  bool GetInput(DorvelPlugInApi::SurfaceParameter& p);
  bool GetBus(DorvelPlugInApi::SurfaceParameter& p);
  bool Set(DorvelPlugInApi::SurfaceParameter& p);
  // *sent tells whether a command went to the interface.
  bool SetInput(const DorvelPlugInApi::SurfaceParameter& p, bool* sent);
  bool SetBus(const DorvelPlugInApi::SurfaceParameter& p, bool* sent);
  bool IsMicInput(int32_t channel);
  void FollowSurface(const DorvelPlugInApi::SurfaceParameter& p, bool answer, bool sent);
  // The input-section layout of a channel on the current interface.
  int32_t LayoutOf(int32_t channel) const;
  int32_t Buses() const;
  // The state the plug-ins were last told of, or the model's before that.
  const MixerSnapshot& KnownState() const;
  bool OnOwnThread() const { return std::this_thread::get_id() == thread_; }

  std::vector<PlugIn> plugIns_;
  FWMediator& model_;
  bool lastSetResult_ = false;
  bool firstPass_ = true;
  bool active_ = true;
  MixerSnapshot previousState_{};
  std::vector<DorvelPlugInApi::SurfaceNotification> queue_;
  int64_t followStamp_ = 0;
  int32_t modifiers_ = 0;
  // A set since the last commit changed the mixer: the next idle pass commits.
  bool commitPending_ = false;
  std::thread::id thread_;
};
