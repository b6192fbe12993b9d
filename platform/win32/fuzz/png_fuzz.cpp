// PNG files as the programs read them from the machine.
#include <cstdio>

#include "fuzz_support.h"
#include "zelq/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (zelq::fuzz::ScratchRoot() / "input.png").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  zelq::Surface surface;
  if (zelq::ReadPng(path, surface)) {
    // Every pixel the reader claims is there must be readable.
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height); ++i)
      sum = sum + surface.pixels.at(i);
  }
  return 0;
}
