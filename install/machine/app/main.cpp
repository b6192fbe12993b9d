// Installs the product on the machine of $ZELQ_ROOT from this build: the
// driver packages, the programs and the machine's control surface, as the
// product's installer would.
#include <cstdio>

#include "machine/ProductInstall.h"
#include "product_files.h"
#include "zelq/machine.h"
#include "zelqsurface/zelqsurface.h"

int main() {
  std::vector<machine::ProgramFile> programs;
  for (const ProductProgram& p : kProductPrograms)
    if (*p.hostPath) programs.push_back({p.folder, p.windowsName, p.hostPath});
  std::string error;
  bool installed = machine::InstallProduct(kProductPackages, programs, &error);
  if (installed && *kSurfacePlugInServer)
    installed = machine::InstallSurfacePlugIn({{machine::Folder::kAudio, "zelqsurface.dll", kSurfacePlugInServer},
                                               zelqsurface::kClassIdText,
                                               zelqsurface::kName},
                                              &error);
  if (!installed) {
    std::fprintf(stderr, "zelqinstall: %s\n", error.c_str());
    return 1;
  }
  std::printf("zelqinstall: the product is installed on %s\n", zelq::MachineRoot().c_str());
  return 0;
}
