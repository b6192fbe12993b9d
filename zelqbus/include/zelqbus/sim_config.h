// The simulated machine's interfaces and driver-wide settings.
//
// Without a file the machine has two interfaces (a model 2 and a model 4).
// MachineRoot()/zelqbus.conf describes others, in sections of "key = value"
// lines ('#' starts a comment):
//
//   [driver]
//   version = 2.8.4
//   sample-rates = 44100 48000 96000       sample-rate = 48000
//   clock-sources = Internal, S/PDIF, SMPTE
//   buffer-sizes = 4 8 16 32               buffer-size = 16   (blocks of 16 samples)
//
//   [interface]                            one section per interface, in bus order
//   model = 7                              2, 4, 6, 7 or 8
//   id = 0x0001F5A007000001                name = ...   firmware = ...   hardware = ...
//   features = 1 2 4                       feature numbers
//   present = yes   ready = yes   enabled = yes   adat-type-i = no   bus-bandwidth = yes
//   max-rate = 96000
//   mix-inputs = Analog 8, Mic 2           group name and count, comma separated
//   destinations = Main 1-2, Phones        comma separated
//   option = Meter Source: Input, Output   one line per device option
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zelqbus/device_config.h"

namespace zelqbus {

inline constexpr uint32_t kMaxInterfaces = 8;

struct DriverConfig {
  std::string version = "2.8.4";
  std::vector<uint32_t> sampleRates = {44100, 48000, 88200, 96000, 176400, 192000};
  uint32_t sampleRate = 48000;
  std::vector<std::string> clockSources = {"Internal", "S/PDIF", "ADAT Optical", "Word Clock", "SMPTE", "ADAT 9-Pin"};
  std::vector<uint32_t> bufferSizes = {2, 4, 8, 16, 32, 64};
  uint32_t bufferSize = 16;
};

struct SimConfig {
  DriverConfig driver;
  std::vector<DeviceConfig> devices;

  // Two interfaces: a model 2 with timecode and a model 4.
  static SimConfig Default();
  // False with "line N: reason" when the text does not describe a machine.
  static bool Parse(const std::string& text, SimConfig* out, std::string* error);
  static bool Load(const std::filesystem::path& file, SimConfig* out, std::string* error);
  // MachineRoot()/zelqbus.conf
  static std::filesystem::path FilePath();
  // The file's machine when there is a file, else the default one.
  static bool ForThisMachine(SimConfig* out, std::string* error);

  // Checks what spans sections: rates and sizes chosen from their lists,
  // distinct ids, at most kMaxInterfaces interfaces, known models.
  bool Validate(std::string* error) const;
};

}  // namespace zelqbus
