// One plug-in's submenu of "Control Surfaces": "Enabled" and "Configure...".
#pragma once
#include <cstddef>

#include "MenuBar.h"

class PlugInHost;

class PlugInMenu : public MB_Menu {
 public:
  static constexpr UINT kFirstId = 20022;  // plug-in i: 20022 + 4i and 20023 + 4i
  static constexpr UINT kIdStride = 4;

  // The submenu of the host's plug-in at index; creates the popup.
  PlugInMenu(PlugInHost& host, size_t index);

  void Rebuild() override;
  bool Contains(UINT id) const override;
  bool OnCommand(UINT id) override;

  UINT EnabledId() const { return kFirstId + kIdStride * static_cast<UINT>(index_); }
  UINT ConfigureId() const { return EnabledId() + 1; }

 private:
  PlugInHost& host_;
  size_t index_;
};
