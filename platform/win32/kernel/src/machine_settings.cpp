/*
 * Keeps key=value settings in machine.conf under the machine root. Lookups parse the whole file
 * afresh and take no lock. A change takes the lock file, rereads, alters one key and renames a
 * temporary file over the old one, which readers see until then.
 */
#include "zelq/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace zelq {
namespace {

std::map<std::string, std::string> ReadSettings(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=', so a=b=c stores b=c under a; a repeated key keeps its last value.
    auto eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Serialises writers of every process on a lock file beside the settings.
struct FileLock {
  int fd;
  explicit FileLock(const std::filesystem::path& p) : fd(open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~FileLock() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::string MachineSetting(const std::string& key, const std::string& fallback) {
  auto settings = ReadSettings(MachineRoot() / "machine.conf");
  auto it = settings.find(key);
  return it == settings.end() ? fallback : it->second;
}

void SetMachineSetting(const std::string& key, const std::string& value) {
  auto root = MachineRoot();
  FileLock lock(RunDir() / "machine.conf.lock");
  // Read only once the lock is held, or another writer's change could be lost.
  auto settings = ReadSettings(root / "machine.conf");
  settings[key] = value;
  std::ostringstream text;
  for (auto& [k, v] : settings) text << k << '=' << v << '\n';
  auto tmp = root / "machine.conf.tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text.str();
  }
  std::filesystem::rename(tmp, root / "machine.conf");
}

}  // namespace zelq
