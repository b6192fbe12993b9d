// The shared desktop: publishing this process's top-level windows and
// reaching those of the other processes.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "desktop_channel.h"
#include "desktop_index.h"
#include "desktop_internal.h"
#include "desktop_store.h"
#include "user_internal.h"
#include "win32/desktop.h"
#include "win32/errors.h"
#include "zelq/desktop.h"
#include "zelq/text.h"

namespace zelq::desktop {
namespace {

constexpr uint64_t kFirstHandle = 0x10000;
constexpr uint64_t kHandleBlock = 256;

void Receive(const Packet& packet);

// This process on the desktop of the current machine root. A test that
// switches roots gets a new one; the old one stops listening.
struct Presence {
  std::filesystem::path folder;
  std::unique_ptr<ProcessLock> lock;
  std::shared_ptr<Channel> channel;
};

std::mutex g_lock;
std::unique_ptr<Presence> g_presence;
// Handles: a block at a time from the machine-wide counter, always rising in
// the process.
uint64_t g_nextHandle = 0, g_handleEnd = 0, g_lastHandle = 0;

// The presence for the current root; listening when `listen` (creating the
// process record and socket on first need). Call with g_lock held.
Presence* PresenceLocked(bool listen) {
  std::filesystem::path folder = Folder();
  if (!g_presence || g_presence->folder != folder) {
    g_presence = std::make_unique<Presence>();
    g_presence->folder = folder;
    g_nextHandle = g_handleEnd = 0;
  }
  Presence* p = g_presence.get();
  if (listen && !p->channel) {
    if (!p->lock) p->lock = ProcessLock::Take(folder);
    if (p->lock) p->channel = Channel::Open(SocketPath(folder, static_cast<uint32_t>(getpid())), Receive);
  }
  return p;
}

uint64_t SelfNonce() {
  std::lock_guard<std::mutex> g(g_lock);
  Presence* p = PresenceLocked(true);
  return p->lock ? p->lock->nonce() : 0;
}

std::filesystem::path CurrentFolder() {
  std::lock_guard<std::mutex> g(g_lock);
  return PresenceLocked(false)->folder;
}

uint64_t Value(HWND h) { return reinterpret_cast<uint64_t>(h); }
HWND Handle(uint64_t v) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(v)); }

// The record of a live window of another process; stale records are removed.
bool LiveForeign(const std::filesystem::path& folder, HWND h, WindowRecord* out) {
  if (!h || Value(h) < kFirstHandle) return false;
  if (!ReadWindow(folder, Value(h), out)) return false;
  if (out->pid == static_cast<uint32_t>(getpid())) return false;
  if (ProcessAlive(folder, out->pid, out->nonce)) return true;
  RemoveWindow(folder, out->handle);
  return false;
}

// Whether a message may go to another process. Its parameters must be plain
// numbers there: a pointer or handle of the sender means nothing to the
// receiver, or names something of the receiver's that the sender chose. Both
// ends ask, since any program of the user can write to a process's socket.
// System messages cross only when known to carry numbers; a window's own
// messages (WM_USER and up) are its class's business, as on any desktop.
bool Crosses(UINT message, LPARAM lParam) {
  if (message >= WM_USER) return message <= 0xFFFF;
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return true;
  switch (message) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_CANCELMODE:
      return true;
    case WM_COMMAND:
      // From a menu or an accelerator; a control's names its window.
      return lParam == 0;
  }
  return false;
}

bool Send(const std::filesystem::path& folder, uint32_t pid, const Packet& packet) {
  return SendPacket(SocketPath(folder, pid), packet);
}

// A window of ours that another process may address: one we publish.
std::shared_ptr<user::Window> Published(uint64_t handle) {
  auto w = user::FindQuiet(Handle(handle));
  if (!w || w->child() || w->destroying || (w->exStyle & WS_EX_NOACTIVATE)) return nullptr;
  return w;
}

// What another process asked of us, on the listening thread.
void Receive(const Packet& packet) {
  switch (packet.kind) {
    case PacketKind::kPost:
      if (auto w = Published(packet.window); w && Crosses(packet.message, static_cast<LPARAM>(packet.lParam)))
        PostMessageW(w->handle, packet.message, static_cast<WPARAM>(packet.wParam), static_cast<LPARAM>(packet.lParam));
      break;
    case PacketKind::kBroadcast:
      if (!Crosses(packet.message, static_cast<LPARAM>(packet.lParam))) break;
      for (HWND h : user::TopLevelWindows())
        if (auto w = user::FindQuiet(h); w && !w->destroying)
          PostMessageW(h, packet.message, static_cast<WPARAM>(packet.wParam), static_cast<LPARAM>(packet.lParam));
      break;
    case PacketKind::kActivate:
      if (auto w = Published(packet.window))
        // The window's own thread activates it when it takes the request.
        PostMessageW(w->handle, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case PacketKind::kKey:
      if (packet.message > 0 && packet.message < 256)
        user::InjectKey(packet.message, static_cast<UINT>(packet.wParam & 0xFF), (packet.flags & 1) != 0,
                        (packet.flags & 2) == 0);
      break;
    case PacketKind::kDeviceChange: {
      GUID g;
      std::memcpy(&g, packet.guid, sizeof g);
      DeliverDeviceChange(g, (packet.flags & 1) != 0, std::u16string(packet.name, packet.nameLength));
      break;
    }
  }
}

}  // namespace

void ReceiveDatagram(const void* data, size_t size) {
  Packet packet;
  if (size != sizeof packet) return;
  std::memcpy(&packet, data, sizeof packet);
  if (WellFormed(packet)) Receive(packet);
}

uintptr_t NewWindowHandle() {
  std::lock_guard<std::mutex> g(g_lock);
  Presence* p = PresenceLocked(false);
  if (g_nextHandle >= g_handleEnd) {
    uint64_t floor = std::max(kFirstHandle, g_lastHandle + 2);
    std::optional<uint64_t> first = TakeNumbers(p->folder, 0, kHandleBlock * 2, floor);
    // Without the counter file, handles stay unique in this process at least.
    g_nextHandle = first ? *first : floor;
    g_handleEnd = g_nextHandle + kHandleBlock * 2;
  }
  uint64_t h = g_nextHandle;
  g_nextHandle += 2;
  g_lastHandle = h;
  return static_cast<uintptr_t>(h);
}

void Publish(const user::Window& w) {
  if (w.child() || (w.exStyle & WS_EX_NOACTIVATE)) return;
  WindowRecord r;
  r.handle = Value(w.handle);
  r.nonce = SelfNonce();
  if (!r.nonce) return;
  r.pid = static_cast<uint32_t>(getpid());
  r.threadId = w.threadId;
  r.style = w.style;
  r.exStyle = w.exStyle;
  r.SetTitle(w.text);
  r.SetClassName(w.cls ? w.cls->name : std::u16string());
  std::filesystem::path folder = CurrentFolder();
  WindowRecord old;
  if (ReadWindow(folder, r.handle, &old)) {
    r.stamp = old.stamp;
    // The same title set again: the record and its index entry already say it.
    if (std::memcmp(&old, &r, sizeof r) == 0) return;
  }
  WriteWindow(folder, r);
}

void Withdraw(HWND h) {
  std::filesystem::path folder = CurrentFolder();
  WindowRecord r;
  if (ReadWindow(folder, Value(h), &r) && r.pid == static_cast<uint32_t>(getpid())) RemoveWindow(folder, Value(h));
}

void Activated(HWND h) {
  std::filesystem::path folder = CurrentFolder();
  WindowRecord r;
  if (!ReadWindow(folder, Value(h), &r) || r.pid != static_cast<uint32_t>(getpid())) return;
  if (std::optional<uint64_t> stamp = TakeNumbers(folder, 1, 1)) r.stamp = *stamp + 1;
  WriteWindow(folder, r);
  WriteForeground(folder, Value(h));
}

bool IsForeign(HWND h) {
  WindowRecord r;
  return LiveForeign(CurrentFolder(), h, &r);
}

HWND FindForeign(const std::u16string* className, const std::u16string* title) {
  std::filesystem::path folder = CurrentFolder();
  // The index names the few records worth opening.
  if (auto candidates = IndexedCandidates(folder, className, title, static_cast<uint32_t>(getpid()))) {
    for (uint64_t handle : *candidates) {
      WindowRecord r;
      if (!ReadWindow(folder, handle, &r) || r.pid == static_cast<uint32_t>(getpid())) continue;
      if (title && !r.TitleIs(*title)) continue;
      if (className && !EqualsNoCase(r.ClassName(), *className)) continue;
      if (WindowRecord live; LiveForeign(folder, Handle(handle), &live)) return Handle(handle);
    }
    return nullptr;
  }
  std::vector<WindowRecord> all = AllWindows(folder);
  std::sort(all.begin(), all.end(), [](const WindowRecord& a, const WindowRecord& b) { return a.stamp > b.stamp; });
  for (const WindowRecord& r : all) {
    if (r.pid == static_cast<uint32_t>(getpid())) continue;
    if (title && !r.TitleIs(*title)) continue;
    if (className && !EqualsNoCase(r.ClassName(), *className)) continue;
    WindowRecord live;
    if (LiveForeign(folder, Handle(r.handle), &live)) return Handle(r.handle);
  }
  return nullptr;
}

BOOL PostForeign(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::filesystem::path folder = CurrentFolder();
  WindowRecord r;
  if (!LiveForeign(folder, h, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!Crosses(message, lParam)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  Packet p;
  p.kind = PacketKind::kPost;
  p.window = r.handle;
  p.message = message;
  p.wParam = wParam;
  p.lParam = lParam;
  if (Send(folder, r.pid, p)) return TRUE;
  SetLastError(ERROR_NOT_ENOUGH_QUOTA);
  return FALSE;
}

void BroadcastToOthers(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Crosses(message, lParam)) return;
  std::filesystem::path folder = CurrentFolder();
  Packet p;
  p.kind = PacketKind::kBroadcast;
  p.message = message;
  p.wParam = wParam;
  p.lParam = lParam;
  for (const ProcessRecord& proc : LiveProcesses(folder))
    if (proc.pid != static_cast<uint32_t>(getpid())) Send(folder, proc.pid, p);
}

BOOL ActivateForeign(HWND h) {
  std::filesystem::path folder = CurrentFolder();
  WindowRecord r;
  if (!LiveForeign(folder, h, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Packet p;
  p.kind = PacketKind::kActivate;
  p.window = r.handle;
  return Send(folder, r.pid, p) ? TRUE : FALSE;
}

bool ForeignOwner(HWND h, DWORD* processId, DWORD* threadId) {
  WindowRecord r;
  if (!LiveForeign(CurrentFolder(), h, &r)) return false;
  if (processId) *processId = r.pid;
  if (threadId) *threadId = r.threadId;
  return true;
}

bool SendKeyToForeground(UINT vk, UINT scan, bool extended, bool up) {
  std::filesystem::path folder = CurrentFolder();
  WindowRecord r;
  if (!LiveForeign(folder, Handle(ReadForeground(folder)), &r)) return false;
  Packet p;
  p.kind = PacketKind::kKey;
  p.message = vk;
  p.wParam = scan;
  p.flags = (extended ? 1u : 0u) | (up ? 2u : 0u);
  return Send(folder, r.pid, p);
}

bool Listen() {
  std::lock_guard<std::mutex> g(g_lock);
  return PresenceLocked(true)->channel != nullptr;
}

}  // namespace zelq::desktop

namespace zelq {

using namespace desktop;

std::vector<DesktopWindow> DesktopWindows() {
  std::filesystem::path folder = CurrentFolder();
  std::vector<WindowRecord> all = AllWindows(folder);
  std::sort(all.begin(), all.end(), [](const WindowRecord& a, const WindowRecord& b) { return a.stamp > b.stamp; });
  std::vector<DesktopWindow> out;
  for (const WindowRecord& r : all) {
    if (!ProcessAlive(folder, r.pid, r.nonce)) {
      RemoveWindow(folder, r.handle);
      continue;
    }
    out.push_back({Handle(r.handle), r.pid, r.threadId, Utf8FromUtf16(r.Title()), Utf8FromUtf16(r.ClassName())});
  }
  return out;
}

HWND DesktopForegroundWindow() {
  std::filesystem::path folder = CurrentFolder();
  HWND h = Handle(ReadForeground(folder));
  WindowRecord r;
  if (!h || !ReadWindow(folder, Value(h), &r) || !ProcessAlive(folder, r.pid, r.nonce)) return nullptr;
  return h;
}

}  // namespace zelq
