// Tests of the control-surface plug-in host: the test plug-in installed on
// the machine under chosen list entries, a mixer model over the fake mixer,
// and the one log the plug-in writes through the program's exported
// functions.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DriverFlags.h"
#include "DriverSession.h"
#include "FWMediator.h"
#include "FakeMixer.h"
#include "PlugInHost.h"
#include "PlugInPrefs.h"
#include "plugin/TestPlugIn.h"
#include "zelq/clock.h"
#include "zelq/guid.h"
#include "zelq/paths.h"

// What the test plug-in reported, and what it does when called.
struct PlugInCalls {
  static std::vector<std::string> log;
  static std::map<std::string, std::string> names;  // by plug-in tag
  static std::function<void(const std::string& plugIn, const std::string& call, DorvelPlugInApi::DorvelPlugInHost*)>
      script;
  static void Reset() {
    log.clear();
    names.clear();
    script = nullptr;
  }
  // The log entries that start with prefix.
  static std::vector<std::string> Matching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};

class PlugInHostTest : public ::testing::Test {
 protected:
  static constexpr char kServer[] = "C:\\Program Files\\Surfaces\\surface.dll";

  void SetUp() override {
    ResetDriverFlagsForTest();
    zelq::SetTickCountOverride(1'000'000);
    driver_ = FakeBusDriver::Install();
    fake = std::make_unique<FakeMixer>(*driver_);
    PlugInHost::ForgetPreferencesForTest();
    PlugInCalls::Reset();
    const std::filesystem::path host = zelq::HostPathFromWindows(kServer);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(CONSOLE_TEST_PLUGIN, host, std::filesystem::copy_options::overwrite_existing);
  }

  void TearDown() override {
    host_.reset();
    model_.reset();
    EndApiSession();
    driver_->Uninstall();
    zelq::ClearTickCountOverride();
    ResetDriverFlagsForTest();
    PlugInCalls::Reset();
  }

  // Lists a plug-in class under the list subkey (subkeys are enumerated in
  // name order) and registers its server.
  static void List(const std::string& subkey, const CLSID& clsid) {
    const std::string text = zelq::GuidText(clsid);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + text + "\\InprocServer32").c_str(), REG_SZ, kServer, 0),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kPlugInListKey) + "\\" + subkey).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "clsid", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void Enable(const std::string& name, bool on = true) {
    ASSERT_TRUE(PlugInPrefs::WritePreference(name, "Enabled", on));
  }

  // The model over the fake as configured, strips showing inputs 0-7.
  FWMediator& Model() {
    model_ = std::make_unique<FWMediator>();
    model_->SetVisibleInputs(0, 8);
    return *model_;
  }
  // The host over the model, plug-ins loaded, both logs empty.
  PlugInHost& Host(bool clearLogs = true) {
    if (!model_) Model();
    host_ = std::make_unique<PlugInHost>(*model_);
    host_->LoadPlugIns();
    if (!clearLogs) return *host_;
    PlugInCalls::log.clear();
    fake->ClearLog();
    return *host_;
  }
  void DestroyHost() { host_.reset(); }
  // A state read that reaches the host, as on the console's idle tick.
  void Read(const MixerSnapshot& state) {
    fake->SetState(state);
    zelq::AdvanceTickCount(1000);  // past the mouse hold-off
    uint32_t status = 0;
    ASSERT_TRUE(model_->ReadMixerState(&status));
  }

  FWMediator& model() { return *model_; }

  std::unique_ptr<FakeMixer> fake;

 private:
  std::shared_ptr<FakeBusDriver> driver_;
  std::unique_ptr<FWMediator> model_;
  std::unique_ptr<PlugInHost> host_;
};
