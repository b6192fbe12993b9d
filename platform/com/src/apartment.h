// The calling thread's apartment: how often it was opened, in which kind,
// and the servers loaded into it.
#pragma once
#include <map>
#include <string>

#include "objbase.h"

namespace zelq::com {

struct Server {
  void* library = nullptr;  // the dlopen handle
  DllGetClassObjectFunction getClassObject = nullptr;
  DllCanUnloadNowFunction canUnloadNow = nullptr;
};

struct Apartment {
  int openings = 0;
  DWORD kind = 0;
  std::map<std::string, Server> servers;  // by host path
};

// The calling thread's apartment.
Apartment& ThisApartment();

// The server at hostPath, loaded into the apartment when it is not yet;
// null when the file is not a server.
const Server* LoadServer(Apartment& apartment, const std::string& hostPath);

}  // namespace zelq::com
