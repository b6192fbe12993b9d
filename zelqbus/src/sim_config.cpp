/*
 * Turns text made of [driver] and [interface] sections into a SimConfig and checks it before
 * handing it over. Load reads a bounded number of bytes and passes them to Parse, which feeds a
 * Parser one line at a time; the Parser picks the handler for the current section, and the handler
 * passes the value to a small helper that returns false on bad input. Messages grow on the way
 * out: Parse adds the line number and Load the file name. Validate then tests the rules that span
 * several settings, and the caller's SimConfig is assigned only after that succeeds.
 */
#include "zelqbus/sim_config.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "zelq/machine.h"

namespace zelqbus {

namespace {

// Everything a file may ask for is bounded before anything is built from it.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxListEntries = 64;  // rates, sizes, clock sources, option values
constexpr size_t kMaxText = 255;        // names, versions, list entries

// Carriage returns count as blanks because Load opens the file in binary mode, so lines of a CRLF
// file still end in one.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> SplitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, sep)) {
    item = Trim(item);
    // Empty items are dropped, so "a,, b," gives two items and a trailing separator does no harm.
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. *out may already hold a
// value when this returns false, so go by the result.
bool ParseNumber(const std::string& s, uint64_t* out) {
  if (s.empty()) return false;
  size_t used = 0;
  // stoull throws when there are no digits or the value does not fit; both become a plain false.
  try {
    *out = std::stoull(s, &used, 0);
  } catch (...) {
    return false;
  }
  // Unread characters refuse input such as "48k". The sign needs its own test because stoull
  // accepts a minus and wraps, so "-1" would arrive as the largest 64-bit value.
  return used == s.size() && s[0] != '-';
}

bool ParseU32(const std::string& s, uint32_t* out) {
  uint64_t v;
  if (!ParseNumber(s, &v) || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Numbers are separated by blanks, not commas: "44100, 48000" fails because the comma stays
// attached to the first word. An empty list fails too.
bool ParseNumbers(const std::string& s, std::vector<uint32_t>* out) {
  out->clear();
  std::stringstream in(s);
  std::string word;
  while (in >> word) {
    uint32_t v;
    // The count is tested before the word is parsed, so the list never grows past kMaxListEntries.
    if (out->size() == kMaxListEntries || !ParseU32(word, &v)) return false;
    out->push_back(v);
  }
  return !out->empty();
}

bool ParseText(const std::string& s, std::string* out) {
  if (s.empty() || s.size() > kMaxText) return false;
  *out = s;
  return true;
}

// A comma-separated list of names, each bounded, at most `limit` of them.
bool ParseNames(const std::string& s, size_t limit, std::vector<std::string>* out) {
  // The limit applies to the items left after SplitList has dropped the empty ones.
  std::vector<std::string> items = SplitList(s, ',');
  if (items.empty() || items.size() > limit) return false;
  for (auto& item : items)
    if (item.size() > kMaxText) return false;
  *out = std::move(items);
  return true;
}

// Matching is case-sensitive, and *out keeps its value when the word is unknown.
bool ParseFlag(const std::string& s, bool* out) {
  if (s == "yes" || s == "true" || s == "1" || s == "on")
    *out = true;
  else if (s == "no" || s == "false" || s == "0" || s == "off")
    *out = false;
  else
    return false;
  return true;
}

// "Analog 8, Mic 2": the last word of each item is its count. The counts
// together may not pass the mixer's inputs, since each becomes one.
bool ParseGroups(const std::string& s, std::vector<ChannelGroup>* out, std::string* why) {
  out->clear();
  // 64 bits wide, so adding a 32-bit count to a total still within the limit cannot wrap and slip
  // under the check.
  uint64_t total = 0;
  for (auto& item : SplitList(s, ',')) {
    // Splitting at the last blank lets a name contain blanks: "Line In 8" gives "Line In" and 8.
    // The item is already trimmed, so something always follows that blank.
    size_t space = item.find_last_of(" \t");
    if (space == std::string::npos) return false;
    ChannelGroup g;
    g.name = Trim(item.substr(0, space));
    if (g.name.empty() || g.name.size() > kMaxText || !ParseU32(item.substr(space + 1), &g.count) || g.count == 0)
      return false;
    total += g.count;
    if (total > kMaxMixInputs) {
      *why = "more than " + std::to_string(kMaxMixInputs) + " mixer inputs";
      return false;
    }
    out->push_back(g);
  }
  return !out->empty();
}

// "Meter Source: Input, Output"
bool ParseOption(const std::string& s, OptionDescription* out) {
  // Only the first colon separates, so "Mode: a:b" gives the name "Mode" and the single value
  // "a:b".
  size_t colon = s.find(':');
  if (colon == std::string::npos) return false;
  out->name = Trim(s.substr(0, colon));
  return !out->name.empty() && out->name.size() <= kMaxText &&
         ParseNames(s.substr(colon + 1), kMaxListEntries, &out->values);
}

// Carries the current section from line to line and writes straight into the target. A refused
// line can leave the target partly filled, which is why Parse gives it a scratch SimConfig.
class Parser {
 public:
  explicit Parser(SimConfig* out) : out_(out) {}

  bool Line(const std::string& raw, std::string* error) {
    // A '#' starts a comment wherever it stands, even inside a value, so no name can contain one.
    // Without a '#', find returns npos and substr keeps the whole line.
    std::string line = Trim(raw.substr(0, raw.find('#')));
    if (line.empty()) return true;
    if (line.front() == '[') {
      if (line == "[driver]")
        section_ = kDriver;
      else if (line == "[interface]") {
        if (out_->devices.size() == kMaxInterfaces) {
          *error = "more than " + std::to_string(kMaxInterfaces) + " interfaces";
          return false;
        }
        section_ = kInterface;
        // Each [interface] header starts a new device, and the settings below it go to that one. A
        // repeated [driver] header, by contrast, continues the same driver settings.
        out_->devices.emplace_back();
        optionsSeen_ = false;
      } else {
        *error = "unknown section " + line;
        return false;
      }
      return true;
    }
    // The first '=' separates, so a value may itself contain '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = "expected key = value";
      return false;
    }
    std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    std::string why;
    bool known = section_ == kDriver      ? Driver(key, value)
                 : section_ == kInterface ? Interface(key, value, &why)
                                          : false;
    if (!known) {
      *error = section_ == kNone ? "setting outside a section"
               : !why.empty()    ? why
                                 : "bad setting " + key + " = " + value;
      return false;
    }
    return true;
  }

 private:
  bool Driver(const std::string& key, const std::string& value) {
    DriverConfig& d = out_->driver;
    if (key == "version") return ParseText(value, &d.version);
    if (key == "sample-rates") return ParseNumbers(value, &d.sampleRates);
    if (key == "sample-rate") return ParseU32(value, &d.sampleRate);
    if (key == "buffer-sizes") return ParseNumbers(value, &d.bufferSizes);
    if (key == "buffer-size") return ParseU32(value, &d.bufferSize);
    if (key == "clock-sources") return ParseNames(value, kMaxListEntries, &d.clockSources);
    return false;
  }

  bool Interface(const std::string& key, const std::string& value, std::string* why) {
    // back() is valid here because section_ becomes kInterface only in the step that also appends
    // a device.
    DeviceConfig& d = out_->devices.back();
    if (key == "model") return ParseU32(value, &d.model);
    if (key == "id") return ParseNumber(value, &d.id) && d.id != 0;
    if (key == "name") return ParseText(value, &d.name);
    if (key == "firmware") return ParseText(value, &d.firmware);
    if (key == "hardware") return ParseText(value, &d.hardware);
    if (key == "present") return ParseFlag(value, &d.present);
    if (key == "ready") return ParseFlag(value, &d.ready);
    if (key == "enabled") return ParseFlag(value, &d.enabled);
    if (key == "adat-type-i") return ParseFlag(value, &d.adatTypeI);
    if (key == "bus-bandwidth") return ParseFlag(value, &d.busBandwidth);
    if (key == "max-rate") {
      uint32_t v;
      if (!ParseU32(value, &v)) return false;
      d.maxRate = v;
      return true;
    }
    if (key == "features") {
      std::vector<uint32_t> bits;
      if (!ParseNumbers(value, &bits)) return false;
      uint32_t mask = 0;
      // Each number is a bit position: "0 3" gives the mask 1 | 8 = 9. Positions from 32 up are
      // refused because shifting a 32-bit value that far is undefined; a repeated position changes
      // nothing.
      for (uint32_t b : bits) {
        if (b >= 32) return false;
        mask |= 1u << b;
      }
      d.features = mask;
      return true;
    }
    if (key == "mix-inputs") {
      std::vector<ChannelGroup> groups;
      if (!ParseGroups(value, &groups, why)) return false;
      d.mixInputs = groups;
      return true;
    }
    if (key == "destinations") {
      std::vector<std::string> names;
      // Counted ahead of ParseNames, which would also refuse the list but could not say why.
      if (SplitList(value, ',').size() > kMaxDestinations) {
        *why = "more than " + std::to_string(kMaxDestinations) + " destinations";
        return false;
      }
      if (!ParseNames(value, kMaxDestinations, &names)) return false;
      d.destinations = std::move(names);
      return true;
    }
    if (key == "option") {
      OptionDescription o;
      if (!ParseOption(value, &o)) return false;
      // The first option line replaces the model's options.
      if (!optionsSeen_) d.options.emplace();
      // options holds a list by now: either the line above has just made an empty one or an
      // earlier option line of this interface did.
      if (d.options->size() == kMaxOptions) {
        *why = "more than " + std::to_string(kMaxOptions) + " device options";
        return false;
      }
      optionsSeen_ = true;
      d.options->push_back(o);
      return true;
    }
    return false;
  }

  enum Section { kNone, kDriver, kInterface };
  SimConfig* out_;
  // Stays kNone until the first header, so a setting above it is refused.
  Section section_ = kNone;
  // Reset at each [interface] header, so every interface's first option line starts a fresh list.
  bool optionsSeen_ = false;
};

bool Contains(const std::vector<uint32_t>& list, uint32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Fields not set here keep the initial values of DeviceConfig. Nothing is validated at this point;
// SimMachine::Create does that.
SimConfig SimConfig::Default() {
  SimConfig c;
  DeviceConfig q20;
  q20.model = 2;
  q20.firmware = "2.14";
  q20.hardware = "v3";
  q20.adatTypeI = true;
  DeviceConfig q40;
  q40.model = 4;
  q40.firmware = "1.07";
  q40.hardware = "v0";
  c.devices = {q20, q40};
  return c;
}

bool SimConfig::Parse(const std::string& text, SimConfig* out, std::string* error) {
  if (text.size() > kMaxFileBytes) {
    *error = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  // Filled in a local so that *out is untouched when a line or the final validation fails.
  SimConfig c;
  Parser parser(&c);
  std::stringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string why;
    if (!parser.Line(line, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
  }
  // These rules span several lines, so their messages carry no line number.
  if (!c.Validate(error)) return false;
  *out = std::move(c);
  return true;
}

bool SimConfig::Load(const std::filesystem::path& file, SimConfig* out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot read " + file.string();
    return false;
  }
  // Read at most one byte past the limit, so a huge file is refused unread.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short file ends the read early, and gcount gives the bytes that really arrived. A file of
  // exactly kMaxFileBytes passes; a longer one yields one byte more, which Parse refuses.
  text.resize(static_cast<size_t>(in.gcount()));
  if (Parse(text, out, error)) return true;
  *error = file.string() + ": " + *error;
  return false;
}

std::filesystem::path SimConfig::FilePath() { return zelq::MachineRoot() / "zelqbus.conf"; }

bool SimConfig::ForThisMachine(SimConfig* out, std::string* error) {
  std::error_code ec;
  // With an error code passed in, exists returns false instead of throwing, so a failed lookup
  // also leads to the default. A file that is there but does not parse is an error and does not
  // fall back.
  if (!std::filesystem::exists(FilePath(), ec)) {
    *out = Default();
    return true;
  }
  return Load(FilePath(), out, error);
}

bool SimConfig::Validate(std::string* error) const {
  // Zero gets its own test so that a zero rate is refused here even when the list contains 0. For
  // the buffer size, the next check has already ruled 0 out of its list.
  if (!Contains(driver.sampleRates, driver.sampleRate) || driver.sampleRate == 0) {
    *error = "sample-rate is not one of sample-rates";
    return false;
  }
  if (Contains(driver.sampleRates, 0) || Contains(driver.bufferSizes, 0)) {
    *error = "0 in a list ends it early";
    return false;
  }
  if (!Contains(driver.bufferSizes, driver.bufferSize)) {
    *error = "buffer-size is not one of buffer-sizes";
    return false;
  }
  // Repeats the Parser's limit for configurations that were built in code and never went through
  // it.
  if (devices.size() > kMaxInterfaces) {
    *error = "more than " + std::to_string(kMaxInterfaces) + " interfaces";
    return false;
  }
  std::set<uint64_t> ids;
  for (uint32_t i = 0; i < devices.size(); ++i) {
    // The description is built just to be checked and is then dropped. Ids are compared as
    // Describe returned them, not as the DeviceConfig gave them.
    DeviceDescription d;
    std::string why;
    if (!Describe(devices[i], i, &d, &why)) {
      *error = "interface " + std::to_string(i + 1) + ": " + why;
      return false;
    }
    if (!ids.insert(d.id).second) {
      *error = "interface " + std::to_string(i + 1) + ": id used twice";
      return false;
    }
  }
  return true;
}

}  // namespace zelqbus
