// A request line of the surface's socket carried out through the console's
// plug-in host.
#pragma once
#include <string>

#include "DorvelPlugInApi.h"

namespace zelqsurface {

// The answer line (without its line end) to a request line.
std::string CarryOut(DorvelPlugInApi::DorvelPlugInHost& host, const std::string& line);

}  // namespace zelqsurface
