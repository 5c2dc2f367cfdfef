/*
 * Builds MO catalogs in memory in either byte order, writes them into the locale folder beside an
 * executable, and swaps an environment variable for the life of a TEnvVar. BuildMo lays out a
 * 28-byte header, then the key table, the value table and all strings. WriteDiskCatalog uses
 * BuildMo's default little-endian order. The built-path helpers point below the folder given by
 * CV_BIN_DIR.
 */
#include "support/I18nTestSupport.h"

#include "support/TTempProfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace cv::test {

namespace {
void Put32(std::string& out, std::uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        // Big endian puts the highest byte first: for 0x01020304 the shifts are 24, 16, 8, 0,
        // giving bytes 01 02 03 04; little endian gives 04 03 02 01.
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out += static_cast<char>((value >> shift) & 0xff);
    }
}
} // namespace

std::string BuildMo(TMessages messages, bool bigEndian) {
    if (std::none_of(messages.begin(), messages.end(), [](const auto& m) { return m.first.empty(); }))
        messages.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
    // Pairs sort by key first, so the header entry with the empty key always comes first.
    std::sort(messages.begin(), messages.end());
    const auto count = static_cast<std::uint32_t>(messages.size());
    // The header is seven 32-bit words, so the key table starts at 28. Each table entry is a
    // length and an offset, 8 bytes. With 2 messages, translations start at 44 and strings at 60.
    const std::uint32_t originals = 28;
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t data = translations + 8 * count;
    std::string strings;
    std::string keyTable;
    std::string valueTable;
    for (const auto& [key, value] : messages) {
        Put32(keyTable, static_cast<std::uint32_t>(key.size()), bigEndian);
        // Offsets are absolute in the file: data plus the bytes of strings already appended. The
        // length excludes the NUL that follows each string.
        Put32(keyTable, data + static_cast<std::uint32_t>(strings.size()), bigEndian);
        strings += key;
        strings += '\0';
    }
    // Values are appended after all keys, so their offsets continue from where the keys' strings
    // end.
    for (const auto& [key, value] : messages) {
        Put32(valueTable, static_cast<std::uint32_t>(value.size()), bigEndian);
        Put32(valueTable, data + static_cast<std::uint32_t>(strings.size()), bigEndian);
        strings += value;
        strings += '\0';
    }
    std::string out;
    // The magic word is written in the chosen byte order, which lets a reader tell the file's
    // order.
    Put32(out, 0x950412de, bigEndian);
    Put32(out, 0, bigEndian);
    Put32(out, count, bigEndian);
    Put32(out, originals, bigEndian);
    Put32(out, translations, bigEndian);
    // A hash table size of 0, and the word after it points at data, where no table is stored.
    Put32(out, 0, bigEndian);
    Put32(out, data, bigEndian);
    return out + keyTable + valueTable + strings;
}

void WriteDiskCatalog(const std::filesystem::path& exe, const std::string& code, const TMessages& messages) {
    const auto folder = exe.parent_path() / "locale" / code / "LC_MESSAGES";
    std::filesystem::create_directories(folder);
    WriteFileText(folder / "default.mo", BuildMo(messages));
}

TEnvVar::TEnvVar(std::string name, const std::optional<std::string>& value) : FName(std::move(name)) {
    // Saved before the change so the destructor can restore it. A variable that was unset leaves
    // FSaved empty and is removed again.
    if (const char* old = std::getenv(FName.c_str()))
        FSaved = old;
    if (value)
        setenv(FName.c_str(), value->c_str(), 1);
    else
        unsetenv(FName.c_str());
}

TEnvVar::~TEnvVar() {
    if (FSaved)
        setenv(FName.c_str(), FSaved->c_str(), 1);
    else
        unsetenv(FName.c_str());
}

std::filesystem::path BuiltUpdater() {
    return std::filesystem::path(CV_BIN_DIR) / "cvupdater";
}

std::filesystem::path BuiltCatalog(const std::string& code) {
    return std::filesystem::path(CV_BIN_DIR) / "locale" / code / "LC_MESSAGES" / "default.mo";
}

} // namespace cv::test
