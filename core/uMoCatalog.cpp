#include "core/uMoCatalog.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace cv {

namespace {

constexpr std::uint32_t MoMagic = 0x950412de;
constexpr std::uint32_t MoMagicSwapped = 0xde120495;

class TReader {
public:
    TReader(std::string_view bytes, bool bigEndian) : FBytes(bytes), FBigEndian(bigEndian) {}

    std::optional<std::uint32_t> Word(std::uint64_t offset) const {
        if (offset > FBytes.size() || FBytes.size() - offset < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(FBytes[offset + (FBigEndian ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // String table entry number index of the table at tableOffset: a length and an offset; the
    // string must be followed by its terminating zero inside the file.
    std::optional<std::string_view> String(std::uint64_t tableOffset, std::uint32_t index) const {
        const std::uint64_t entry = tableOffset + std::uint64_t{index} * 8;
        const auto length = Word(entry);
        const auto offset = Word(entry + 4);
        if (!length || !offset)
            return std::nullopt;
        if (*offset > FBytes.size() || FBytes.size() - *offset <= *length)
            return std::nullopt;
        if (FBytes[*offset + *length] != '\0')
            return std::nullopt;
        return FBytes.substr(*offset, *length);
    }

private:
    std::string_view FBytes;
    bool FBigEndian;
};

// The singular part of a plural key or the first form of a plural translation.
std::string_view FirstPart(std::string_view text) {
    const auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

} // namespace

std::optional<TMoCatalog> TMoCatalog::Parse(std::string_view bytes) {
    if (bytes.size() < 28)
        return std::nullopt;
    const auto probe = TReader(bytes, false).Word(0);
    bool bigEndian = false;
    if (probe == MoMagicSwapped)
        bigEndian = true;
    else if (probe != MoMagic)
        return std::nullopt;
    const TReader reader(bytes, bigEndian);
    const auto revision = reader.Word(4);
    const auto count = reader.Word(8);
    const auto originals = reader.Word(12);
    const auto translations = reader.Word(16);
    if (!revision || !count || !originals || !translations || (*revision >> 16) != 0)
        return std::nullopt;
    // Each entry takes 8 bytes in each table, so a count the file cannot hold is refused before
    // anything is allocated for it.
    if (*count > bytes.size() / 16)
        return std::nullopt;

    TMoCatalog catalog;
    catalog.FEntries.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto key = reader.String(*originals, i);
        const auto value = reader.String(*translations, i);
        if (!key || !value)
            return std::nullopt;
        // A key with a context (separated by EOT) belongs to no plain lookup.
        if (key->find('\x04') != std::string_view::npos)
            continue;
        const std::string_view singular = FirstPart(*key);
        const std::string_view translation = FirstPart(*value);
        if (singular.empty()) {
            catalog.FHeader = std::string(translation);
            continue;
        }
        catalog.FEntries.emplace(std::string(singular), std::string(translation));
    }
    return catalog;
}

std::optional<TMoCatalog> TMoCatalog::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        return std::nullopt;
    return Parse(bytes);
}

const std::string* TMoCatalog::Find(std::string_view key) const {
    const auto it = FEntries.find(key);
    if (it == FEntries.end() || it->second.empty())
        return nullptr;
    return &it->second;
}

std::vector<std::string> TMoCatalog::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(FEntries.size());
    for (const auto& entry : FEntries)
        keys.push_back(entry.first);
    return keys;
}

} // namespace cv
