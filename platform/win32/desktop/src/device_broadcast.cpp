/*
 * Sends one packet about a device interface arriving or leaving to every process listed as live,
 * and reports whether at least one send succeeded.
 */
#include "zelq/device_broadcast.h"

#include <algorithm>
#include <cstring>

#include "desktop_channel.h"
#include "desktop_store.h"
#include "zelq/text.h"

namespace zelq {

using namespace desktop;

bool PublishDeviceInterfaceChange(const GUID& interfaceClass, bool arrival, const std::string& name) {
  std::filesystem::path folder = Folder();
  Packet p;
  p.kind = PacketKind::kDeviceChange;
  std::memcpy(p.guid, &interfaceClass, sizeof p.guid);
  p.flags = arrival ? 1 : 0;
  std::u16string n = Utf16FromUtf8(name);
  p.nameLength = static_cast<uint32_t>(std::min(n.size(), kNameUnits - 1));
  std::copy_n(n.data(), p.nameLength, p.name);
  bool any = false;
  // The send stands left of || so that an earlier success cannot short-circuit it and skip the
  // remaining processes.
  for (const ProcessRecord& proc : LiveProcesses(folder)) any = SendPacket(SocketPath(folder, proc.pid), p) || any;
  return any;
}

}  // namespace zelq
