/*
 * Converts between the reg.exe command-line forms and TRegValue. ParseTypeName and TypeName map
 * type names through one table, and ParseValueData turns /d text into a value of the chosen type.
 * FormatValueData renders a stored value for query's data column, falling back to upper-case hex
 * digits for any type or size it has no form for.
 */
#include "tools/cvreg/uRegData.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace cv::reg {

namespace {

// The type number this table names REG_QWORD; FormatValueData prints 8-byte values of it as one
// hex number.
constexpr TRegType QwordType = static_cast<TRegType>(11);

struct TTypeName {
    TRegType Type;
    const char* Name;
    // CanAdd limits which names ParseTypeName accepts; TypeName uses every entry.
    bool CanAdd;
};

constexpr TTypeName TypeNames[] = {
    {TRegType::Sz, "REG_SZ", true},
    {TRegType::ExpandSz, "REG_EXPAND_SZ", true},
    {TRegType::Dword, "REG_DWORD", true},
    {TRegType::Binary, "REG_BINARY", true},
    {TRegType::MultiSz, "REG_MULTI_SZ", true},
    {TRegType::None, "REG_NONE", false},
    {static_cast<TRegType>(5), "REG_DWORD_BIG_ENDIAN", false},
    {static_cast<TRegType>(6), "REG_LINK", false},
    {QwordType, "REG_QWORD", false},
};

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::uint32_t ParseDword(const std::string& data) {
    if (data.empty())
        return 0;
    // The prefix needs at least one digit after it, so "0x" alone is read as decimal and rejected.
    // Example: "0x1F" and "31" both give 31.
    const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    const char* first = data.data() + (hex ? 2 : 0);
    const char* last = data.data() + data.size();
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // Rejects trailing characters, signs, and values above 4294967295, which from_chars reports as
    // out of range.
    if (error != std::errc() || end != last)
        throw EBadData("Invalid REG_DWORD data: " + data);
    return value;
}

std::vector<std::uint8_t> ParseHexBytes(const std::string& data) {
    // Each byte needs exactly two digits: "0A1b" gives {0x0A, 0x1B}, "A1b" is refused, and the
    // empty text gives no bytes.
    if (data.size() % 2 != 0)
        throw EBadData("Invalid REG_BINARY data (an odd number of hex digits): " + data);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); i += 2) {
        std::uint8_t byte = 0;
        const char* first = data.data() + i;
        const auto [end, error] = std::from_chars(first, first + 2, byte, 16);
        if (error != std::errc() || end != first + 2)
            throw EBadData("Invalid REG_BINARY data: " + data);
        bytes.push_back(byte);
    }
    return bytes;
}

std::vector<std::string> SplitMultiString(const std::string& data) {
    // An empty string cannot sit inside a multi-string: it would end the list.
    std::vector<std::string> texts;
    std::size_t start = 0;
    // Using <= takes the piece after the last separator. Empty pieces are dropped, so "a\0\0b"
    // gives {"a", "b"}, "a\0" gives {"a"} and the empty text gives no strings.
    while (start <= data.size()) {
        std::size_t end = data.find("\\0", start);
        if (end == std::string::npos)
            end = data.size();
        if (end > start)
            texts.push_back(data.substr(start, end - start));
        start = end + 2;
    }
    return texts;
}

std::string HexDigits(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

} // namespace

std::optional<TRegType> ParseTypeName(const std::string& name) {
    const std::string upper = Upper(name);
    for (const TTypeName& entry : TypeNames)
        if (entry.CanAdd && upper == entry.Name)
            return entry.Type;
    return std::nullopt;
}

std::string TypeName(TRegType type) {
    for (const TTypeName& entry : TypeNames)
        if (entry.Type == type)
            return entry.Name;
    // A type number matching no entry, say 42, prints as "REG_42".
    return "REG_" + std::to_string(static_cast<std::uint32_t>(type));
}

TRegValue ParseValueData(TRegType type, const std::string& data) {
    switch (type) {
    case TRegType::Sz:
    case TRegType::ExpandSz:
        return TRegValue::String(data, type);
    case TRegType::Dword:
        return TRegValue::Dword(ParseDword(data));
    case TRegType::Binary:
        return TRegValue::Binary(ParseHexBytes(data));
    case TRegType::MultiSz:
        return TRegValue::MultiString(SplitMultiString(data));
    // Only the types that ParseTypeName can return have a parser; any other type throws.
    default:
        throw EBadData("Unsupported value type: " + TypeName(type));
    }
}

std::string FormatValueData(const TRegValue& value) {
    switch (value.Type) {
    case TRegType::Sz:
    case TRegType::ExpandSz:
        return value.AsString();
    case TRegType::Dword:
        // A DWORD of any size other than 4 bytes breaks out to the hex-digit fallback.
        if (value.Data.size() == 4) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value.AsDword()));
            return text;
        }
        break;
    case TRegType::MultiSz: {
        std::string text;
        for (const std::string& item : value.AsMultiString())
            text += (text.empty() ? "" : "\\0") + item;
        return text;
    }
    default:
        if (value.Type == QwordType && value.Data.size() == 8) {
            std::uint64_t number = 0;
            // The bytes are little-endian: reading from the last byte down makes Data[7] the
            // highest, so 01 00 00 00 00 00 00 00 prints as "0x1".
            for (std::size_t i = 8; i-- > 0;)
                number = number << 8 | value.Data[i];
            char text[24];
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(number));
            return text;
        }
        break;
    }
    return HexDigits(value.Data);
}

} // namespace cv::reg
