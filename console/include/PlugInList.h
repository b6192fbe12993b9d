// The COM objects of the registered control-surface plug-ins.
//
// Each subkey of HKLM\SOFTWARE\ZELQ\Dorvel Control Surface names a plug-in by
// its "clsid" value (the class id in braces); the object is created in
// process through COM, asked for the class id itself as its interface.
// Classes that are not registered, whose server is missing or that refuse
// are left out silently.
#pragma once
#include <vector>

#include "objbase.h"

class PlugInList {
 public:
  struct Entry {
    CLSID clsid;
    IUnknown* object;  // one reference held
  };

  // Opens the thread's COM apartment and creates the objects in registry order.
  PlugInList();
  // Releases every object and closes the apartment.
  virtual ~PlugInList();
  PlugInList(const PlugInList&) = delete;
  PlugInList& operator=(const PlugInList&) = delete;

  const std::vector<Entry>& Objects() const { return objects_; }

 private:
  std::vector<Entry> objects_;
  bool comOpened_ = false;
};
