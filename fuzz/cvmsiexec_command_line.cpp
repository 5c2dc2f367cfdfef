// cvmsiexec's command line (msiexec's syntax). The input's arguments are separated by NUL bytes.
#include "support/uFuzzProfile.h"
#include "tools/cvmsiexec/uMsiCommand.h"

#include <cstdlib>

using namespace cv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzz::Arguments(fuzz::Text(data, size));
    std::string error;
    const std::optional<TMsiCommand> command = ParseMsiCommand(args, error);
    // A refused command line says why; an accepted one names what to act on.
    if (!command && error.empty())
        std::abort();
    if (command && command->Target.empty())
        std::abort();
    if (command) {
        for (const auto& [name, value] : command->Properties) {
            if (name.empty() || !command->PropertyValue(name))
                std::abort();
        }
    }
    return 0;
}
