// Addresses from the document and the settings: split into their components (download worker,
// connector set-up, Docstore) and reduced to the package's file name in the download folder.
#include "core/uCrackURL.h"
#include "discovery/uPackagePath.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>

using namespace cv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url = fuzz::Text(data, size);
    TURLComponents components;
    if (CrackURL(url, components)) {
        if (components.size() != 6 || components["scheme"].empty() || components["hostname"].empty() ||
            components["scheme"].size() > 32 || components["hostname"].size() > 256 ||
            components["username"].size() > 128 || components["password"].size() > 128 ||
            components["urlpath"].size() > 2048 || components["extrainfo"].size() > 2048)
            std::abort();
    } else if (!components.empty()) {
        std::abort();
    }

    // A file name that could leave the download folder is refused, never returned.
    const TPackageFileName file = PackageFileName(url);
    if (file.Name.empty() == file.Error.empty())
        std::abort();
    if (!file.Name.empty() && (file.Name == "." || file.Name == ".." ||
                               file.Name.find_first_of(std::string("/\\\0", 3)) != std::string::npos))
        std::abort();
    return 0;
}
