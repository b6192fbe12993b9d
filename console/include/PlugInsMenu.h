// The console's "&Control Surfaces" popup: the two host-wide preferences and
// a submenu per loaded plug-in.
#pragma once
#include <memory>
#include <vector>

#include "MenuBar.h"
#include "PlugInMenu.h"

class PlugInHost;

class PlugInsMenu : public MB_Menu {
 public:
  static constexpr UINT kFollowId = 20021;  // "Application follows control surface"
  static constexpr UINT kShareId = 20024;   // "Share surfaces with other applications"

  // Creates the popup; the console fills it with Rebuild.
  explicit PlugInsMenu(PlugInHost& host);
  ~PlugInsMenu() override;

  void Rebuild() override;
  bool Contains(UINT id) const override;
  bool OnCommand(UINT id) override;

 private:
  void RemoveAll();

  PlugInHost& host_;
  std::vector<std::unique_ptr<PlugInMenu>> plugIns_;
};
