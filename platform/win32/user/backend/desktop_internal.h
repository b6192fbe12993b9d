// What the window system asks of the shared desktop. Local windows stay the
// window system's; the desktop publishes the top-level ones and reaches the
// windows of other processes.
#pragma once
#include <cstdint>
#include <string>

#include "win32/guid.h"
#include "win32/user.h"

namespace zelq::user {
struct Window;
}

namespace zelq::desktop {

// A window handle no other window of the machine has had.
uintptr_t NewWindowHandle();

// A top-level window of this process was made or retitled, is gone, or became
// the active one.
void Publish(const user::Window& window);
void Withdraw(HWND window);
void Activated(HWND window);

// Windows of other processes (never this one's).
bool IsForeign(HWND window);
HWND FindForeign(const std::u16string* className, const std::u16string* title);
// FALSE with the last error when it cannot be posted.
BOOL PostForeign(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to every top-level window of the other processes.
void BroadcastToOthers(UINT message, WPARAM wParam, LPARAM lParam);
BOOL ActivateForeign(HWND window);
// The owner of a foreign window; false when there is no such window.
bool ForeignOwner(HWND window, DWORD* processId, DWORD* threadId);

// A keystroke for the desktop's foreground window; true when it went to
// another process (false: it is ours to deliver).
bool SendKeyToForeground(UINT vk, UINT scan, bool extended, bool up);

// One datagram as another process sent it, after the sender's user was
// checked: the listening thread's path, for tests and fuzzing.
void ReceiveDatagram(const void* data, size_t size);

// Makes sure this process listens (for device changes).
bool Listen();
// Device-change packets are handed here on the listening thread.
void DeliverDeviceChange(const GUID& interfaceClass, bool arrival, const std::u16string& name);

}  // namespace zelq::desktop
