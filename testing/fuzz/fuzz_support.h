// What the fuzz targets share: a machine root of their own for the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelq::fuzz {

// Makes a fresh machine root and points ZELQ_ROOT at it (once per process;
// later calls answer the same root). It is removed when the process exits.
const std::filesystem::path& ScratchRoot();

// Consumes the input from the front: numbers and texts for targets that
// build calls from it. Past the end everything is 0 or empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return size_ == 0; }
  size_t Left() const { return size_; }
  uint8_t Byte();
  uint32_t Word();
  uint64_t Wide();
  // Up to `most` bytes, ended early by a NUL (consumed).
  std::string Text(size_t most);
  // Up to `most` bytes, as they are.
  std::string Bytes(size_t most);
  // What is left.
  std::string Rest();

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace zelq::fuzz
