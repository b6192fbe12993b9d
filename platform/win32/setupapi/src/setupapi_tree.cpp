// The machine's device tree and INF store as files in MachineRoot()/setup.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "setupapi_internal.h"
#include "win32/errors.h"
#include "zelq/guid.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace zelq {
namespace setup {
namespace {

// Keeps the device tree and the INF table in two text files and gives callers in-memory copies of
// them. A MachineDevices takes an exclusive file lock, reads both files, and holds the lock until
// it is destroyed; changes reach the disk only through Save. The free functions at the end each
// make a short-lived MachineDevices, so they must not be called while the same thread holds one:
// the second lock request would wait for the first forever. Injected failures go through machine
// settings instead of these files.
std::filesystem::path SetupDir() {
  auto dir = MachineRoot() / "setup";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// Two lower-case digits a byte, high half first: 0x4F becomes "4f".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  // Takes digits in pairs, so "4f00" gives 0x4F and 0x00; a single digit left at the end is
  // dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// The tree, one block per node:
//   node <instance id> / class <guid> / present <0|1> / driver <oem name> /
//   property <number> <type> <hex bytes> / end
std::vector<DeviceNode> ReadNodes(const std::filesystem::path& file) {
  std::vector<DeviceNode> nodes;
  std::ifstream in(file);
  std::string line;
  DeviceNode node;
  while (std::getline(in, line)) {
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    // Everything after the first space belongs to the value, so instance ids may contain spaces. A
    // line such as "driver " gives an empty value.
    std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "node") {
      // Starting from a fresh node keeps properties of the previous block from leaking into this
      // one.
      node = DeviceNode{};
      node.instanceId = rest;
    } else if (word == "class") {
      ParseGuid(rest, &node.classGuid);
    } else if (word == "present") {
      node.present = rest == "1";
    } else if (word == "driver") {
      node.driverInf = rest;
    } else if (word == "property") {
      std::istringstream fields(rest);
      uint32_t number = 0, type = 0;
      std::string hex;
      // For a property without bytes the line ends after the type; hex then stays empty and so
      // does the byte list.
      fields >> number >> type >> hex;
      node.properties[number] = {type, Bytes(hex)};
    } else if (word == "end") {
      // A node counts only once its "end" line is read, so a block that is cut off at the end of
      // the file is left out.
      nodes.push_back(node);
    }
  }
  return nodes;
}

void WriteNodes(const std::filesystem::path& file, const std::vector<DeviceNode>& nodes) {
  std::ostringstream out;
  for (const DeviceNode& n : nodes) {
    out << "node " << n.instanceId << "\nclass " << GuidText(n.classGuid) << "\npresent " << (n.present ? 1 : 0)
        << "\ndriver " << n.driverInf << '\n';
    for (const auto& [number, p] : n.properties)
      out << "property " << number << ' ' << p.type << ' ' << Hex(p.bytes) << '\n';
    out << "end\n";
  }
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the rename puts the new file in place of the old one.
  std::ofstream(tmp, std::ios::trunc) << out.str();
  std::filesystem::rename(tmp, file);
}

// The store, one line per INF: oem name, original name, source path, media
// location, separated by tabs (which Windows paths cannot hold).
std::vector<StoredInf> ReadStore(const std::filesystem::path& file) {
  std::vector<StoredInf> store;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
      size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      // The text after the last tab is a part too, even when empty. An entry without a media
      // location ends in a tab and still gives four parts.
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (parts.size() == 4) store.push_back({parts[0], parts[1], parts[2], parts[3]});
  }
  return store;
}

void WriteStore(const std::filesystem::path& file, const std::vector<StoredInf>& store) {
  std::ostringstream out;
  for (const StoredInf& s : store)
    out << s.oemName << '\t' << s.originalName << '\t' << s.sourcePath << '\t' << s.mediaLocation << '\n';
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::trunc) << out.str();
  std::filesystem::rename(tmp, file);
}

// The tree file holds one value per line, so a line break in an id would split its node's block.
// The char is taken as unsigned so that UTF-8 bytes from 0x80 up pass instead of comparing as
// negative.
bool ValidInstanceId(const std::string& id) {
  if (id.empty()) return false;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string FailureSetting(const std::string& function) { return "setupapi.fail." + function; }

}  // namespace

MachineDevices::MachineDevices() {
  // Close-on-exec keeps a started program from inheriting the descriptor, which would keep the
  // lock held after this object is gone.
  lock_ = open((RunDir() / "setup.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits until another holder lets go. The files are read after this, so that a change saved by
  // the previous holder is seen.
  if (lock_ >= 0) flock(lock_, LOCK_EX);
  nodes_ = ReadNodes(SetupDir() / "devices");
  store_ = ReadStore(SetupDir() / "infstore");
}

MachineDevices::~MachineDevices() {
  // Closing the descriptor gives up the lock. Changes made without a Save are lost here.
  if (lock_ >= 0) close(lock_);
}

// The pointer leads into nodes_, so adding or removing nodes can invalidate it.
DeviceNode* MachineDevices::Find(const std::string& instanceId) {
  for (DeviceNode& n : nodes_)
    if (EqualsNoCase(n.instanceId, instanceId)) return &n;
  return nullptr;
}

bool MachineDevices::Remove(const std::string& instanceId) {
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (EqualsNoCase(it->instanceId, instanceId)) {
      // The erase invalidates the iterator, so the loop must not go on. The tree file keeps the
      // node until Save.
      nodes_.erase(it);
      return true;
    }
  }
  return false;
}

void MachineDevices::Save() {
  WriteNodes(SetupDir() / "devices", nodes_);
  WriteStore(SetupDir() / "infstore", store_);
}

// The setting is read afresh for every call and not cleared, so a failure repeats until it is set
// to 0.
bool FailsByInjection(const char* function) {
  std::string value = MachineSetting(FailureSetting(function), "0");
  // Base 0 accepts decimal and 0x forms alike; text that is not a number gives 0, which means no
  // failure.
  auto code = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0));
  if (code == 0) return false;
  SetLastError(code);
  return true;
}

}  // namespace setup

// The nodes are copied into the result before the temporary object dies and releases the lock.
std::vector<DeviceNode> DeviceTree() { return setup::MachineDevices().nodes(); }

std::optional<DeviceNode> FindDeviceNode(const std::string& instanceId) {
  setup::MachineDevices machine;
  // Returns a copy, because the pointer dies with machine. Changing the result does not change the
  // tree.
  if (DeviceNode* n = machine.Find(instanceId)) return *n;
  return std::nullopt;
}

// An existing node is replaced as a whole, with its properties and the spelling of its id; nothing
// is merged.
bool PutDeviceNode(const DeviceNode& node) {
  if (!setup::ValidInstanceId(node.instanceId)) return false;
  setup::MachineDevices machine;
  if (DeviceNode* n = machine.Find(node.instanceId))
    *n = node;
  else
    machine.nodes().push_back(node);
  machine.Save();
  return true;
}

namespace {

// Writes UTF-16 with the low byte first and a two-byte terminator: u"A" becomes 41 00 00 00.
void AppendText(const std::u16string& text, std::vector<uint8_t>* bytes) {
  for (char16_t c : text) {
    bytes->push_back(static_cast<uint8_t>(c & 0xFF));
    bytes->push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes->push_back(0);
  bytes->push_back(0);
}

}  // namespace

// Each text brings its own terminator and one more ends the list: {u"AB", u"C"} takes 6 + 4 + 2 =
// 12 bytes. An empty text inside the list would read as its end.
DeviceProperty MultiSzProperty(const std::vector<std::u16string>& texts) {
  DeviceProperty p{7, {}};  // REG_MULTI_SZ
  for (const std::u16string& t : texts) AppendText(t, &p.bytes);
  p.bytes.push_back(0);
  p.bytes.push_back(0);
  return p;
}

DeviceProperty TextProperty(const std::u16string& text) {
  DeviceProperty p{1, {}};  // REG_SZ
  AppendText(text, &p.bytes);
  return p;
}

// Reads single texts and lists alike. A last text without a terminator is still returned, and an
// odd byte at the end is ignored.
std::vector<std::u16string> PropertyTexts(const DeviceProperty& property) {
  std::vector<std::u16string> texts;
  std::u16string current;
  for (size_t i = 0; i + 1 < property.bytes.size(); i += 2) {
    auto c = static_cast<char16_t>(property.bytes[i] | property.bytes[i + 1] << 8);
    if (c) {
      current += c;
      continue;
    }
    // A terminator with no text before it marks the end of the list; bytes after it are not read.
    if (current.empty()) return texts;
    texts.push_back(std::move(current));
    // A moved-from string has no specified content, so it is cleared before it is filled again.
    current.clear();
  }
  if (!current.empty()) texts.push_back(std::move(current));
  return texts;
}

std::vector<StoredInf> InfStore() { return setup::MachineDevices().store(); }

// Stored as decimal text under the function's name, where FailsByInjection looks it up; an error
// of 0 switches the failure off.
void FailSetupCall(const std::string& function, uint32_t error) {
  SetMachineSetting(setup::FailureSetting(function), std::to_string(error));
}

}  // namespace zelq
