// An executable with catalogs appended to it, as start-up looks for the language's catalog inside
// it: the marker, the directory behind it and the catalog it names. The seeds are small stand-ins
// of an executable that cvembed filled with real catalogs.
#include "core/uEmbeddedFiles.h"
#include "core/uTranslate.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>

using namespace cv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = (fuzz::Profile().Root() / "cvupdater").string();
    fuzz::Profile().Write(path, fuzz::Text(data, size));

    // Every file the directory lists lies inside the executable, so it can be read whole.
    const TEmbeddedFiles embedded = TEmbeddedFiles::Open(path);
    for (const TEmbeddedFile& file : embedded.Files()) {
        const std::optional<std::string> content = embedded.Read(file.Name);
        if (!content)
            std::abort();
    }

    const TTranslationSource source = InitTranslations(path, "de");
    if (!source.Catalog.empty() && !source.Embedded)
        std::abort(); // nothing lies beside this executable
    cv::gettext("Update info file not found");
    FormatTranslated("Downloading %s (%d/%d)...", "Calvarin Demo Tool", 1, 3);
    ResetTranslations();
    return 0;
}
