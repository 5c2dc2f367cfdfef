// cvmsiexec's two actions: install a package (with the major upgrade of related products) and
// remove a product. The products are recorded where the installer queries read them
// (TRegistryInstaller); the files go below the programs folder: $XDG_DATA_HOME/Calvarin/Programs/
// for the current user, $CALVARIN_MACHINE_DIR/Programs/ for ALLUSERS=1, one folder per product
// name. Products that share a name share the folder: each records its files and a removal takes only
// those that no other product records. Either action is all or nothing: the files that go are moved
// aside until the records are written, and put back when anything fails.
#pragma once

#include <string>
#include <vector>

namespace cv {

// Runs one command line and returns msiexec's exit code.
int RunMsiExec(const std::vector<std::string>& args);

} // namespace cv
