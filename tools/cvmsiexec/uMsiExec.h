// cvmsiexec's two actions: install a package (with the major upgrade of related products) and
// remove a product. The products are recorded where the installer queries read them
// (TRegistryInstaller); the files go below the programs folder: $XDG_DATA_HOME/Calvarin/Programs/
// for the current user, $CALVARIN_MACHINE_DIR/Programs/ for ALLUSERS=1, one folder per product
// name.
#pragma once

#include <string>
#include <vector>

namespace cv {

// Runs one command line and returns msiexec's exit code.
int RunMsiExec(const std::vector<std::string>& args);

} // namespace cv
