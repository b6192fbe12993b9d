// The files of the shared desktop in run/desktop/: fixed-width records that
// every process reads and writes (layouts below cross process boundaries).
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelq::desktop {

inline constexpr uint32_t kProcessMagic = 0x5250445A;  // "ZDPR"
inline constexpr uint32_t kWindowMagic = 0x4E57445A;   // "ZDWN"
inline constexpr uint32_t kRecordVersion = 1;
inline constexpr size_t kTitleUnits = 512;
inline constexpr size_t kClassUnits = 256;

struct ProcessRecord {
  uint32_t magic = kProcessMagic;
  uint32_t version = kRecordVersion;
  uint64_t nonce = 0;  // tells this process from an earlier one of the same id
  uint32_t pid = 0;
  uint32_t uid = 0;
};
static_assert(sizeof(ProcessRecord) == 24);

struct WindowRecord {
  uint32_t magic = kWindowMagic;
  uint32_t version = kRecordVersion;
  uint64_t handle = 0;
  uint64_t nonce = 0;  // the owning process's
  uint64_t stamp = 0;  // raised on each activation: newest first
  uint32_t pid = 0;
  uint32_t threadId = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t titleLength = 0;  // in UTF-16 units; longer titles keep their first units
  uint32_t classLength = 0;
  char16_t title[kTitleUnits] = {};
  char16_t className[kClassUnits] = {};

  std::u16string Title() const;
  std::u16string ClassName() const;
  void SetTitle(const std::u16string& text);
  void SetClassName(const std::u16string& text);
  // Whether the whole title is the text (a cut title never matches a longer text).
  bool TitleIs(const std::u16string& text) const;
};
static_assert(sizeof(WindowRecord) == 56 + 2 * (kTitleUnits + kClassUnits));

// The desktop folder of the current machine root, made private to the user.
std::filesystem::path Folder();

// Reads/writes a record file whole; a write replaces the file atomically.
// Writing and removing keep the window index in step (desktop_index.h).
bool ReadWindow(const std::filesystem::path& folder, uint64_t handle, WindowRecord* out);
bool WriteWindow(const std::filesystem::path& folder, const WindowRecord& record);
void RemoveWindow(const std::filesystem::path& folder, uint64_t handle);
// Every window record (dead ones included), unsorted.
std::vector<WindowRecord> AllWindows(const std::filesystem::path& folder);

// Whether the process of that id and nonce still runs (holds its lock).
bool ProcessAlive(const std::filesystem::path& folder, uint32_t pid, uint64_t nonce);
// Live processes of the desktop.
std::vector<ProcessRecord> LiveProcesses(const std::filesystem::path& folder);
std::filesystem::path SocketPath(const std::filesystem::path& folder, uint32_t pid);

// Takes `count` numbers from the machine-wide counter at `slot` (0: handles,
// 1: stamps); answers the first, or nullopt when the file cannot be used.
std::optional<uint64_t> TakeNumbers(const std::filesystem::path& folder, int slot, uint64_t count,
                                    uint64_t atLeast = 0);

// The holder of this process's record: a lock on <pid>.proc for its life.
class ProcessLock {
 public:
  // Null when the record cannot be taken.
  static std::unique_ptr<ProcessLock> Take(const std::filesystem::path& folder);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;
  uint64_t nonce() const { return nonce_; }

 private:
  ProcessLock(int fd, uint64_t nonce) : fd_(fd), nonce_(nonce) {}
  int fd_;
  uint64_t nonce_;
};

// The foreground file: the handle of the window the user works in.
void WriteForeground(const std::filesystem::path& folder, uint64_t handle);
uint64_t ReadForeground(const std::filesystem::path& folder);

}  // namespace zelq::desktop
