// The functions the test plug-in calls in the test program.
#include "plugin_host_fixture.h"

std::vector<std::string> PlugInCalls::log;
std::map<std::string, std::string> PlugInCalls::names;
std::function<void(const std::string&, const std::string&, DorvelPlugInApi::DorvelPlugInHost*)> PlugInCalls::script;

// The text is stored as a copy, since the plug-in passes the buffer of a temporary string.
extern "C" void TestPlugIn_Log(const char* line) { PlugInCalls::log.push_back(line); }

extern "C" const char* TestPlugIn_Name(const char* plugIn) {
  auto it = PlugInCalls::names.find(plugIn);
  // The pointer belongs to the map entry and holds until names changes; Query copies the text at
  // once.
  return it == PlugInCalls::names.end() ? nullptr : it->second.c_str();
}

extern "C" void TestPlugIn_Script(const char* plugIn, const char* call, DorvelPlugInApi::DorvelPlugInHost* host) {
  // An empty std::function would throw when called, so without a script the call does nothing.
  if (PlugInCalls::script) PlugInCalls::script(plugIn, call, host);
}
