// One mix bus as the model keeps it: its name and the word that only the
// console settings file carries.
#pragma once
#include <cstdint>

#include "CFString.h"

class BusData {
 public:
  // Named "Bus 1" to "Bus 4" for bus 0 to 3.
  explicit BusData(int32_t bus);
  virtual ~BusData();
  BusData(const BusData&) = delete;
  BusData& operator=(const BusData&) = delete;

  const char* Name() const { return name_ ? name_->Text() : ""; }
  CFString* NameHandle() const { return name_; }
  // Keeps at most 255 characters.
  void SetName(const char* name) { CFString::Assign(name_, name ? name : ""); }

  // Read from a loaded settings file and written back by the next save.
  int32_t value = 0;

 private:
  CFString* name_ = nullptr;
};
