// Device information sets over the machine's device tree.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "setupapi_internal.h"
#include "win32/errors.h"
#include "win32/setupapi.h"
#include "win32/synch.h"
#include "zelq/handles.h"
#include "zelq/text.h"

namespace zelq::setup {
namespace {

// An element starts with both flags false when created, or registered when listed from the tree.
// Removal clears registered and sets removed, but the element stays in its set so that the indexes
// already handed out still fit.
struct Element {
  std::string instanceId;
  GUID classGuid{};
  bool registered = false;                     // its node is in the device tree
  bool removed = false;                        // its node was taken out again
  std::map<uint32_t, DeviceProperty> pending;  // properties until it is registered
};

class DeviceInfoSet : public KernelObject {
 public:
  DeviceInfoSet(const GUID* guid) : hasClass(guid != nullptr), classGuid(guid ? *guid : GUID_NULL) {
    // Atomic because sets may be made on several threads at once. Counting from 1 keeps a zeroed
    // SP_DEVINFO_DATA from matching the first set.
    static std::atomic<uint32_t> serials{1};
    serial = serials++;
  }
  // Guards elements; the other members are not changed after construction.
  std::mutex lock;
  const bool hasClass;
  const GUID classGuid;
  uint32_t serial;  // tells the elements of different sets apart
  std::vector<Element> elements;
};

std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle) {
  auto set = LookupHandleAs<DeviceInfoSet>(handle);
  if (!set) SetLastError(ERROR_INVALID_HANDLE);
  return set;
}

bool SizeIsRight(const SP_DEVINFO_DATA* data) {
  // cbSize is filled in by the caller and shows which structure it passed. A wrong size and a null
  // pointer get different errors.
  if (data && data->cbSize == sizeof(SP_DEVINFO_DATA)) return true;
  SetLastError(data ? ERROR_INVALID_USER_BUFFER : ERROR_INVALID_PARAMETER);
  return false;
}

void Describe(const DeviceInfoSet& set, size_t index, PSP_DEVINFO_DATA data) {
  data->ClassGuid = set.elements[index].classGuid;
  data->DevInst = static_cast<DWORD>(index + 1);
  // Packs the set's serial above the 1-based index: the first element of set 2 gives
  // 0x0000000200000001. ElementOf takes it apart again, so both must change together. cbSize is
  // left as the caller set it.
  data->Reserved = (static_cast<ULONG_PTR>(set.serial) << 32) | (index + 1);
}

// The element data names, when it belongs to this set (set.lock held).
Element* ElementOf(DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
  if (!SizeIsRight(data)) return nullptr;
  size_t index = static_cast<size_t>(data->Reserved & 0xFFFFFFFFu);
  // The serial rejects data that came from another set. Index 0 is refused because the subtraction
  // below would wrap.
  if ((data->Reserved >> 32) != set.serial || index == 0 || index > set.elements.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &set.elements[index - 1];
}

// The element of a node that still exists, or may yet be registered.
Element* LiveElementOf(DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
  Element* element = ElementOf(set, data);
  if (element && element->removed) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return nullptr;
  }
  return element;
}

// The element a call names, in its set, which stays locked while this lives.
class ElementCall {
 public:
  ElementCall(HDEVINFO handle, const SP_DEVINFO_DATA* data) : set_(SetOf(handle)) {
    // A failed step leaves element_ null and has already set the last error, so callers only test
    // element() and return.
    if (!set_) return;
    lock_ = std::unique_lock<std::mutex>(set_->lock);
    element_ = LiveElementOf(*set_, data);
  }
  Element* element() const { return element_; }

 private:
  // Declared before lock_ so that it is destroyed after it: the mutex is unlocked while the set
  // that owns it still exists.
  std::shared_ptr<DeviceInfoSet> set_;
  std::unique_lock<std::mutex> lock_;
  Element* element_ = nullptr;
};

// Where an element's properties live: its node's in the tree once it is
// registered, its own until then. Null when the node has left the tree.
std::map<uint32_t, DeviceProperty>* PropertiesOf(Element* element, MachineDevices& machine) {
  if (!element->registered) return &element->pending;
  DeviceNode* node = machine.Find(element->instanceId);
  if (!node) SetLastError(ERROR_NO_SUCH_DEVINST);
  return node ? &node->properties : nullptr;
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  // Unsigned, so the UTF-8 bytes of non-ASCII characters, 0x80 and up, pass instead of comparing
  // as negative numbers.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// Looks in the tree and in the set, because an element not yet registered is known only to its
// set. The ID of a removed element also stays taken within that set.
bool Taken(MachineDevices& machine, const DeviceInfoSet& set, const std::string& id) {
  if (machine.Find(id)) return true;
  for (const Element& e : set.elements)
    if (EqualsNoCase(e.instanceId, id)) return true;
  return false;
}

}  // namespace
}  // namespace zelq::setup

using zelq::setup::DeviceInfoSet;
using zelq::setup::Element;
using zelq::setup::ElementCall;
using zelq::setup::MachineDevices;

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
  if (flags & DIGCF_DEVICEINTERFACE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  bool allClasses = flags & DIGCF_ALLCLASSES;
  if (!allClasses && !classGuid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // The added backslash makes the match cover a whole first part: "ROOT" selects
  // "ROOT\ZELQBUS\0000" but not "ROOTX\A\0000".
  std::string prefix = enumerator ? zelq::Utf8FromUtf16(enumerator) + "\\" : std::string();
  // With DIGCF_ALLCLASSES a given class is ignored and the set is bound to none, so
  // SetupDiCreateDeviceInfoW later accepts any class in it.
  auto set = std::make_shared<DeviceInfoSet>(allClasses ? nullptr : classGuid);
  MachineDevices machine;
  for (const zelq::DeviceNode& node : machine.nodes()) {
    if ((flags & DIGCF_PRESENT) && !node.present) continue;
    if (!allClasses && !(node.classGuid == *classGuid)) continue;
    if (!prefix.empty() && !zelq::EqualsNoCase(node.instanceId.substr(0, prefix.size()), prefix)) continue;
    // The set is a snapshot: nodes added to the tree later do not appear in it. No lock is needed,
    // as no other thread can reach the set before its handle exists.
    set->elements.push_back({node.instanceId, node.classGuid, true, false, {}});
  }
  return zelq::InsertHandle(std::move(set));
}

HDEVINFO SetupDiCreateDeviceInfoList(const GUID* classGuid, HWND) {
  return zelq::InsertHandle(std::make_shared<DeviceInfoSet>(classGuid));
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (!zelq::setup::SetOf(set)) return FALSE;
  return CloseHandle(set);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
  auto set = zelq::setup::SetOf(handle);
  if (!set || !zelq::setup::SizeIsRight(data)) return FALSE;
  std::lock_guard<std::mutex> g(set->lock);
  // Indexes count from 0, and removed elements are still listed. ERROR_NO_MORE_ITEMS tells a
  // caller that its loop is done.
  if (index >= set->elements.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  zelq::setup::Describe(*set, index, data);
  return TRUE;
}

BOOL SetupDiCreateDeviceInfoW(HDEVINFO handle, PCWSTR deviceName, const GUID* classGuid, PCWSTR description, HWND,
                              DWORD creationFlags, PSP_DEVINFO_DATA data) {
  using namespace zelq::setup;
  if (FailsByInjection("SetupDiCreateDeviceInfoW")) return FALSE;
  auto set = SetOf(handle);
  if (!set) return FALSE;
  if (!deviceName || !classGuid || (data && !SizeIsRight(data))) {
    // SizeIsRight has set its own error, so only a missing name or class is reported here.
    if (!deviceName || !classGuid) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(set->lock);
  if (set->hasClass && !(set->classGuid == *classGuid)) {
    SetLastError(ERROR_CLASS_MISMATCH);
    return FALSE;
  }
  std::string name = zelq::Utf8FromUtf16(deviceName);
  // With DICD_GENERATE_ID the name is just the middle part of the ID, so it may not hold a
  // backslash. Otherwise it is the whole instance ID.
  if (!ValidName(name) || ((creationFlags & DICD_GENERATE_ID) && name.find('\\') != std::string::npos)) {
    SetLastError(ERROR_INVALID_DEVINST_NAME);
    return FALSE;
  }
  MachineDevices machine;
  std::string id = name;
  if (creationFlags & DICD_GENERATE_ID) {
    std::string base = "ROOT\\" + zelq::UpperAscii(name) + "\\";
    // Tries 0000, 0001 and so on until an ID is free: if "ROOT\ZELQBUS\0000" is taken, the next
    // try is "ROOT\ZELQBUS\0001". Past 9999 the number simply grows longer, and the buffer has
    // room for any 32-bit value.
    for (unsigned n = 0;; ++n) {
      char number[16];
      std::snprintf(number, sizeof number, "%04u", n);
      id = base + number;
      if (!Taken(machine, *set, id)) break;
    }
  } else if (Taken(machine, *set, id)) {
    SetLastError(ERROR_DEVINST_ALREADY_EXISTS);
    return FALSE;
  }
  // Lives only in this set until DIF_REGISTERDEVICE puts it in the tree. Its ID is not reserved
  // there, which is why RegisterNode looks again.
  Element element{id, *classGuid, false, false, {}};
  // The one place here that sets the description; SetupDiSetDeviceRegistryPropertyW refuses that
  // property.
  if (description) element.pending[SPDRP_DEVICEDESC] = zelq::TextProperty(description);
  set->elements.push_back(std::move(element));
  if (data) Describe(*set, set->elements.size() - 1, data);
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property, PDWORD dataType,
                                       PBYTE buffer, DWORD bufferSize, PDWORD requiredSize) {
  using namespace zelq::setup;
  ElementCall call(handle, data);
  if (!call.element()) return FALSE;
  MachineDevices machine;
  auto* properties = PropertiesOf(call.element(), machine);
  if (!properties) return FALSE;
  auto found = properties->find(property);
  if (found == properties->end()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const zelq::DeviceProperty& value = found->second;
  if (dataType) *dataType = value.type;
  if (requiredSize) *requiredSize = static_cast<DWORD>(value.bytes.size());
  // Unlike the string calls on INFs, a null buffer fails here, even for an empty value. Type and
  // size are already written by then, so the caller can allocate and call again.
  if (!buffer || bufferSize < value.bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(value.bytes.begin(), value.bytes.end(), buffer);
  return TRUE;
}

BOOL SetupDiSetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property, const BYTE* buffer,
                                       DWORD bufferSize) {
  using namespace zelq::setup;
  ElementCall call(handle, data);
  if (!call.element()) return FALSE;
  uint32_t type;
  // The caller passes bytes without a type, so the property decides it. A property not listed here
  // cannot be set.
  switch (property) {
    case SPDRP_HARDWAREID:
    case SPDRP_COMPATIBLEIDS:
      type = 7;  // REG_MULTI_SZ
      break;
    case SPDRP_FRIENDLYNAME:
      type = 1;  // REG_SZ
      break;
    default:
      SetLastError(ERROR_INVALID_REG_PROPERTY);
      return FALSE;
  }
  if (bufferSize && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MachineDevices machine;
  auto* properties = PropertiesOf(call.element(), machine);
  if (!properties) return FALSE;
  // A size of 0 deletes the property, whatever the buffer is. Other bytes are stored as given,
  // with no check that the texts are terminated.
  if (bufferSize)
    (*properties)[property] = {type, std::vector<uint8_t>(buffer, buffer + bufferSize)};
  else
    properties->erase(property);
  // Pending properties belong to the element alone, so the machine is saved only when its own node
  // changed.
  if (call.element()->registered) machine.Save();
  return TRUE;
}

namespace zelq::setup {
namespace {

// Takes a registered element's node out of the tree (set.lock held).
BOOL RemoveNode(Element* element) {
  MachineDevices machine;
  // Remove can fail although the element is marked registered, for instance when another set has
  // already taken the node out.
  if (!element->registered || !machine.Remove(element->instanceId)) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  machine.Save();
  // After this, LiveElementOf refuses the element, so later calls on it fail with
  // ERROR_NO_SUCH_DEVINST.
  element->registered = false;
  element->removed = true;
  return TRUE;
}

// Needs the set locked by the caller, as ElementCall does. The tree is searched again because
// another set may have registered the same ID since this element was created.
BOOL RegisterNode(Element* element) {
  MachineDevices machine;
  if (element->registered || machine.Find(element->instanceId)) {
    SetLastError(ERROR_DEVINST_ALREADY_EXISTS);
    return FALSE;
  }
  DeviceNode node;
  node.instanceId = element->instanceId;
  node.classGuid = element->classGuid;
  node.present = true;
  node.properties = std::move(element->pending);
  // A moved-from map has no specified content, so it is emptied explicitly. From here on
  // PropertiesOf reads the node's copy.
  element->pending.clear();
  machine.nodes().push_back(std::move(node));
  machine.Save();
  element->registered = true;
  return TRUE;
}

}  // namespace
}  // namespace zelq::setup

BOOL SetupDiRemoveDevice(HDEVINFO handle, PSP_DEVINFO_DATA data) {
  using namespace zelq::setup;
  if (FailsByInjection("SetupDiRemoveDevice")) return FALSE;
  ElementCall call(handle, data);
  // The same removal as DIF_REMOVE; the two calls differ in the name under which a test can make
  // them fail.
  return call.element() ? RemoveNode(call.element()) : FALSE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION installFunction, HDEVINFO handle, PSP_DEVINFO_DATA data) {
  using namespace zelq::setup;
  if (FailsByInjection("SetupDiCallClassInstaller")) return FALSE;
  ElementCall call(handle, data);
  Element* element = call.element();
  if (!element) return FALSE;
  switch (installFunction) {
    case DIF_REGISTERDEVICE:
      return RegisterNode(element);
    case DIF_REMOVE:
      return RemoveNode(element);
    // Other functions are refused with ERROR_DI_DO_DEFAULT, but only after the handle and element
    // have proved valid.
    default:
      SetLastError(ERROR_DI_DO_DEFAULT);
      return FALSE;
  }
}
