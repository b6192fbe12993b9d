/*
 * Creates a temporary machine root for the process and cuts fuzz input into numbers and strings,
 * reading no byte past its end.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <cstring>
#include <system_error>

namespace zelq::fuzz {
namespace {

struct Root {
  std::filesystem::path path;
  Root() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelq-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    path = tmpl;
    // An inherited root is overwritten, but a ZELQ_HEADLESS already set is kept.
    setenv("ZELQ_ROOT", path.c_str(), 1);
    setenv("ZELQ_HEADLESS", "1", 0);
  }
  ~Root() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::filesystem::path& ScratchRoot() {
  static Root root;
  return root.path;
}

uint8_t Input::Byte() {
  if (size_ == 0) return 0;
  --size_;
  return *data_++;
}

uint32_t Input::Word() {
  uint32_t v = 0;
  // Lowest byte first: 01 02 at the end of the input gives 0x0201, the missing bytes being 0.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
  return v;
}

uint64_t Input::Wide() { return Word() | static_cast<uint64_t>(Word()) << 32; }

std::string Input::Text(size_t most) {
  std::string out;
  while (out.size() < most && size_ > 0) {
    char c = static_cast<char>(Byte());
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::string Input::Bytes(size_t most) {
  size_t n = most < size_ ? most : size_;
  std::string out(reinterpret_cast<const char*>(data_), n);
  data_ += n;
  size_ -= n;
  return out;
}

std::string Input::Rest() { return Bytes(size_); }

}  // namespace zelq::fuzz
