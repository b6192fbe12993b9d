#include "FileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "zelq/paths.h"

// What MoveFileEx with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
// does on Windows. The platform has no such call, so the rename goes through
// the machine's path mapping.
bool ReplaceWithFinishedFile(const std::string& finished, const std::string& target) {
  const std::string from = zelq::HostPathFromWindows(finished);
  const std::string to = zelq::HostPathFromWindows(target);
  if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0) return false;
  const std::string folder = std::filesystem::path(to).parent_path().string();
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}
