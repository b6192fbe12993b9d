/*
 * Reports the missing piece on stderr and aborts, so callers need no recovery path.
 */
#include "InstallationFault.h"

#include <cstdio>
#include <cstdlib>

void EndForBrokenInstallation(const char* what, unsigned id) {
  std::fprintf(stderr, "ZELQ Audio: %s %u is missing; the installation is damaged.\n", what, id);
  std::abort();
}
