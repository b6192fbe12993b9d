/*
 * Names bus 0 "Bus 1" and releases that name on destruction.
 */
#include "BusData.h"

#include <cstdio>

BusData::BusData(int32_t bus) {
  char text[16];
  snprintf(text, sizeof text, "Bus %d", static_cast<int>(bus + 1));
  name_ = CFString::Create(text);
}

BusData::~BusData() { CFString::Release(name_); }
