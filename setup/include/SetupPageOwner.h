// What the setup program's pages ask of the dialog that holds them.
#pragma once
#include <cstdint>

class SetupPageOwner {
 public:
  virtual ~SetupPageOwner() = default;
  // The number of interfaces the last tab rebuild listed.
  virtual int32_t DeviceCount() const = 0;
  // Shows the text under the tabs; null shows the driver's version.
  virtual void SetVersionText(const char* text) = 0;
  // Lists the interfaces again and shows tab `selection`.
  virtual void RebuildTabs(int selection) = 0;
  // Enter and Escape on a page act on the dialog.
  virtual void PageOK() = 0;
  virtual void PageCancel() = 0;
};
