// A translation catalog (MO file) beside the executable, as start-up loads it, and every one of its
// texts looked up and filled as the program does: whatever a catalog holds, a translation reaches
// the formatting only with the placeholders of its English key.
#include "core/uMoCatalog.h"
#include "core/uTranslate.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>
#include <filesystem>

using namespace cv;

namespace {

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path path = fuzz::Profile().Root() / "mo";
        std::filesystem::create_directories(path / "locale" / "de" / "LC_MESSAGES");
        return path;
    }();
    const std::string bytes = fuzz::Text(data, size);
    fuzz::Profile().Write(folder / "locale" / "de" / "LC_MESSAGES" / "default.mo", bytes);
    const TTranslationSource source = InitTranslations((folder / "cvupdater").string(), "de");

    const std::optional<TMoCatalog> catalog = TMoCatalog::Parse(bytes);
    if (catalog.has_value() == source.Catalog.empty())
        std::abort();
    if (catalog) {
        for (const std::string& key : catalog->Keys()) {
            for (const std::string& text : {key, Replaced(key, "\n", "\r\n")}) {
                if (Placeholders(cv::gettext(text)) != Placeholders(text))
                    std::abort();
                FormatTranslated(text, "Calvarin", 3);
            }
        }
    }
    ResetTranslations();
    return 0;
}
