// A GNU gettext message catalog in the MO format, read by our own code so that a translation works
// whether or not the system has the matching locale installed. Immutable once parsed; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cv {

class TMoCatalog {
public:
    // Reads a catalog from the bytes of an MO file (either byte order, major revision 0). Anything
    // that is not a well-formed catalog, down to one string reaching past the end, gives nothing:
    // the bytes may come from a damaged or foreign file.
    static std::optional<TMoCatalog> Parse(std::string_view bytes);
    // Parse of a whole file; nothing when the file cannot be read.
    static std::optional<TMoCatalog> LoadFile(const std::string& path);

    // The translation of key, or nullptr when the catalog has no entry or an empty translation.
    // Keys of plural entries are their singular text; their translation is the first form.
    const std::string* Find(std::string_view key) const;

    // Every key except the header's empty one, in no particular order.
    std::vector<std::string> Keys() const;
    // The header entry (the translation of the empty key), empty when there is none.
    const std::string& Header() const { return FHeader; }
    // Number of messages, the header not counted.
    std::size_t Size() const { return FEntries.size(); }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> FEntries;
    std::string FHeader;
};

} // namespace cv
