// What the A and W forms of the registry calls share.
#pragma once
#include "registry_store.h"
#include "win32/registry.h"

namespace zelq::reg {

// Reads a whole value of an open key (KEY_QUERY_VALUE).
LSTATUS ReadValue(HKEY key, const char16_t* name, StoredValue* out);

// Hands bytes out by the size protocol: data null -> size only; *size too
// small -> ERROR_MORE_DATA with the size needed.
LSTATUS CopyOut(const std::vector<uint8_t>& bytes, uint32_t type, LPDWORD typeOut, LPBYTE data, LPDWORD size);

// CopyOut for the old calls, whose size is signed.
LSTATUS CopyOutLegacy(const std::vector<uint8_t>& bytes, void* data, PLONG size);

// The default value of subKey below key, as RegQueryValue reads it: an
// existing key without one has the empty text.
LSTATUS ReadDefaultValue(HKEY key, const char16_t* subKey, StoredValue* out);

inline bool IsText(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace zelq::reg
