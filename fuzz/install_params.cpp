// A product's installer properties (InstallParams of the update document) on their way to the
// installer: split by the rules of Windows programs behind the verbose log option, handed to
// cvmsiexec's command line as the shell starts it, and read for the mail connector's set-up.
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "install/uCommandLine.h"
#include "install/uConnectorSetup.h"
#include "install/uUtils.h"
#include "support/uFuzzProfile.h"
#include "tools/cvmsiexec/uMsiCommand.h"

#include <cstdlib>

using namespace cv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzz::Profile();
        Config().msilog = true;
        return true;
    }();
    (void)ready;
    const std::string params = fuzz::Text(data, size);

    GetCreateImap(params);
    GetProfileName(params);

    // Whatever the properties hold, the log option and its file stay the installer's first arguments.
    const std::vector<std::string> args = SplitCommandLine(InstallerParameterText(params));
    if (args.size() < 2 || args[0] != "/l*vx+" || args[1] != AppPaths().InstallerLogPath)
        std::abort();

    std::vector<std::string> installer{"/i", AppPaths().DownloadFolder + "package.msi"};
    installer.insert(installer.end(), args.begin(), args.end());
    std::string error;
    ParseMsiCommand(installer, error);
    return 0;
}
