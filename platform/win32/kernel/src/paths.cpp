#include "zelq/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "win32/errors.h"
#include "zelq/machine.h"
#include "zelq/text.h"

namespace fs = std::filesystem;

namespace zelq {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::u16string Folded(const std::string& utf8) { return FoldCase(Utf16FromUtf8(utf8)); }

// A Windows path taken apart: its drive and the components below the root.
struct WindowsName {
  char drive = 'C';
  std::vector<std::string> components;

  std::string Text() const {
    std::string text{drive, ':', '\\'};
    for (size_t i = 0; i < components.size(); ++i) {
      if (i) text += '\\';
      text += components[i];
    }
    return text;
  }
};

bool RefusedInName(unsigned char c) { return c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr; }

// Adds the components of rest to name as Windows reads them: "." and empty
// components vanish, ".." goes up but never above the root, and trailing dots
// and blanks of a component are dropped.
bool AppendComponents(std::string_view rest, WindowsName* name) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t end = rest.find('\\', i);
    if (end == std::string_view::npos) end = rest.size();
    std::string part(rest.substr(i, end - i));
    i = end + 1;
    if (part == "..") {
      if (!name->components.empty()) name->components.pop_back();
      continue;
    }
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    for (unsigned char c : part)
      if (RefusedInName(c)) return false;
    name->components.push_back(std::move(part));
  }
  return true;
}

// Parses a Windows path; relative forms are taken against base (none: only
// absolute paths are accepted).
std::optional<WindowsName> Parse(std::string text, const WindowsName* base, uint32_t* error) {
  for (char& c : text)
    if (c == '/') c = '\\';
  if (text.rfind("\\\\?\\", 0) == 0 || text.rfind("\\\\.\\", 0) == 0) {
    std::string inner = text.substr(4);
    if (inner.size() >= 2 && IsAsciiLetter(inner[0]) && inner[1] == ':') {
      text = inner;
    } else {
      *error = text[2] == '.'                 ? ERROR_FILE_NOT_FOUND
               : inner.rfind("UNC\\", 0) == 0 ? ERROR_BAD_NETPATH
                                              : ERROR_PATH_NOT_FOUND;
      return std::nullopt;
    }
  } else if (text.rfind("\\\\", 0) == 0) {
    *error = ERROR_BAD_NETPATH;
    return std::nullopt;
  }
  if (text.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  WindowsName name;
  std::string_view rest(text);
  bool rooted = text[0] == '\\';
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') {
    name.drive = UpperLetter(text[0]);
    rest.remove_prefix(2);
    rooted = !rest.empty() && rest[0] == '\\';
    if (!rooted && base && base->drive == name.drive) name = *base;
    if (!rooted && !base) {
      *error = ERROR_PATH_NOT_FOUND;
      return std::nullopt;
    }
  } else if (!base) {
    *error = ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  } else if (rooted) {
    name.drive = base->drive;
  } else {
    name = *base;
  }
  if (!AppendComponents(rest, &name)) {
    *error = ERROR_INVALID_NAME;
    return std::nullopt;
  }
  return name;
}

// An absolute path from the machine settings, or the fallback.
WindowsName SettingPath(const char* key, const char* fallback) {
  uint32_t error = 0;
  auto name = Parse(MachineSetting(key, fallback), nullptr, &error);
  if (!name || name->components.empty()) name = Parse(fallback, nullptr, &error);
  return *name;
}

WindowsName WindowsDirectoryName() { return SettingPath("windows.directory", "C:\\Windows"); }

// Where a Windows path lies on the host: the folder behind its first
// `consumed` components.
struct Mount {
  fs::path host;
  size_t consumed = 0;
  bool always = false;  // drive C and the Windows folder, made when missing
};

Mount MountOf(const WindowsName& name, const fs::path& root) {
  WindowsName windows = WindowsDirectoryName();
  if (name.drive == windows.drive && name.components.size() >= windows.components.size()) {
    bool inside = true;
    for (size_t i = 0; i < windows.components.size() && inside; ++i)
      inside = Folded(name.components[i]) == Folded(windows.components[i]);
    if (inside) return {root / "Windows", windows.components.size(), true};
  }
  return {root / (std::string("drive_") + LowerLetter(name.drive)), 0, name.drive == 'C'};
}

// Whether a folder is there, following a link to it.
bool IsFolder(const fs::path& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    return stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  }
  return S_ISDIR(st.st_mode);
}

// The entry of dir that carries name: exactly, else without regard to case
// (the first in name order when several do); empty when there is none.
// `folder` tells whether the entry is one. dirThere() is asked only when the
// exact name is not found, and tells whether dir is a folder.
template <class DirThere>
std::string FindEntry(const fs::path& dir, const std::string& name, bool* folder, DirThere&& dirThere) {
  struct stat st;
  fs::path exact = dir / name;
  if (lstat(exact.c_str(), &st) == 0) {
    *folder = IsFolder(exact, st);
    return name;
  }
  *folder = false;
  if (!dirThere()) return {};
  std::u16string wanted = Folded(name);
  std::string found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if ((found.empty() || entry < found) && Folded(entry) == wanted) found = entry;
  }
  *folder = !found.empty() && fs::is_directory(dir / found, ec);
  return found;
}

struct CurrentDirectoryState {
  std::mutex lock;
  fs::path root;  // the machine the path belongs to
  std::string path;
};

CurrentDirectoryState& currentDirectory() {
  static auto* state = new CurrentDirectoryState;  // outlives static destructors
  return *state;
}

// The current directory of the process on the machine at root.
std::string CurrentDirectoryIn(const fs::path& root) {
  CurrentDirectoryState& state = currentDirectory();
  std::lock_guard<std::mutex> g(state.lock);
  if (state.root != root) {
    std::error_code ec;
    std::string start = WindowsPathFromHost(fs::current_path(ec).string());
    state.root = root;
    state.path = start.empty() ? "C:\\" : start;
  }
  return state.path;
}

}  // namespace

bool ResolveWindowsPath(const std::string& path, ResolvedPath* out, uint32_t* error) {
  const fs::path root = MachineRoot();
  uint32_t ignored = 0;
  auto base = Parse(CurrentDirectoryIn(root), nullptr, &ignored);
  auto name = Parse(path, base ? &*base : nullptr, error);
  if (!name) return false;
  Mount mount = MountOf(*name, root);
  std::error_code ec;
  fs::path host = mount.host;
  // Drive C and the Windows folder are made the first time they are wanted.
  // An entry found in a folder shows the folder is there.
  auto mountThere = [&] {
    if (fs::is_directory(host, ec)) return true;
    if (!mount.always) return false;
    fs::create_directories(host, ec);
    return fs::is_directory(host, ec);
  };
  bool exists = true, parentExists = true, folder = true;
  if (mount.consumed == name->components.size()) exists = parentExists = mountThere();
  for (size_t i = mount.consumed; i < name->components.size(); ++i) {
    const std::string& component = name->components[i];
    parentExists = exists && folder;
    std::string entry;
    if (parentExists && i == mount.consumed)
      entry = FindEntry(host, component, &folder, [&] { return parentExists = mountThere(); });
    else if (parentExists)
      entry = FindEntry(host, component, &folder, [] { return true; });
    exists = !entry.empty();
    host /= exists ? entry : component;
  }
  out->windows = name->Text();
  out->host = host;
  out->exists = exists;
  out->parentExists = parentExists;
  return true;
}

bool FullWindowsPath(const std::string& path, std::string* full, uint32_t* error) {
  uint32_t ignored = 0;
  auto base = Parse(CurrentDirectory(), nullptr, &ignored);
  auto name = Parse(path, base ? &*base : nullptr, error);
  if (!name) return false;
  *full = name->Text();
  return true;
}

std::string HostPathFromWindows(const std::string& windowsPath) {
  ResolvedPath resolved;
  uint32_t error = 0;
  return ResolveWindowsPath(windowsPath, &resolved, &error) ? resolved.host.string() : std::string();
}

std::string WindowsPathFromHost(const std::string& hostPath) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(hostPath, ec), ec);
  fs::path relative = path.lexically_relative(fs::weakly_canonical(MachineRoot(), ec));
  if (relative.empty()) return {};
  auto it = relative.begin();
  std::string top = it->string();
  std::string windows;
  if (top == "Windows") {
    windows = WindowsDirectoryName().Text();
  } else if (top.size() == 7 && top.rfind("drive_", 0) == 0 && top[6] >= 'a' && top[6] <= 'z') {
    windows = {UpperLetter(top[6]), ':', '\\'};
  } else {
    return {};
  }
  for (++it; it != relative.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    if (windows.back() != '\\') windows += '\\';
    windows += it->string();
  }
  return windows;
}

std::string WindowsDirectory() { return WindowsDirectoryName().Text(); }

std::string ProgramFilesDirectory() {
  std::string path = SettingPath("windows.programfiles", "C:\\Program Files").Text();
  std::error_code ec;
  fs::create_directories(HostPathFromWindows(path), ec);
  return path;
}

std::string CurrentDirectory() { return CurrentDirectoryIn(MachineRoot()); }

bool ChangeCurrentDirectory(const std::string& path, uint32_t* error) {
  ResolvedPath resolved;
  if (!ResolveWindowsPath(path, &resolved, error)) return false;
  if (!resolved.exists) {
    *error = resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(resolved.host, ec)) {
    *error = ERROR_DIRECTORY;
    return false;
  }
  CurrentDirectoryState& state = currentDirectory();
  fs::path root = MachineRoot();
  std::lock_guard<std::mutex> g(state.lock);
  state.root = root;
  state.path = resolved.windows;
  return true;
}

std::string ModulePath() {
  if (const char* given = std::getenv(kModulePathVariable); given && *given) return given;
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  std::string name = n > 0 ? fs::path(std::string(buffer, static_cast<size_t>(n))).filename().string() : "program";
  if (name.size() < 4 || Folded(name.substr(name.size() - 4)) != u".EXE") name += ".exe";
  return ProgramFilesDirectory() + "\\ZELQ\\" + name;
}

}  // namespace zelq
