// Addresses that cross to a host in 32-bit fields. A 64-bit kernel's
// addresses do not fit there, and a raw kernel address is no business of
// whoever can read such a field (a registry value, say): the kernel hands
// out a short name for the address instead, which the host turns back
// into the address. Names are never 0 and never reused while published.
#pragma once
#include "wdm.h"

namespace zelq::nt {

// The address's name; the same name while it stays published.
ULONG ShortAddress(const void* address);
// The name no longer stands for the address.
void DropShortAddress(const void* address);
// The address of a published name; null for any other value.
void* ResolveShortAddress(ULONG name);

}  // namespace zelq::nt
