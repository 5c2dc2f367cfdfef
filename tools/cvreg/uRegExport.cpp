#include "tools/cvreg/uRegExport.h"

#include "tools/cvreg/uRegUtf16.h"

#include <cstdio>

namespace cv::reg {

namespace {

constexpr const char* Eol = "\r\n";
// regedit wraps hex data so that no line is longer than this.
constexpr std::size_t LineWidth = 80;

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// "name"=hex(7):61,00,... wrapped with a backslash and two blanks like regedit does.
std::string HexLine(const std::string& prefix, const std::vector<std::uint8_t>& bytes) {
    std::string text = prefix;
    std::size_t lineLength = prefix.size();
    char token[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(token, sizeof token, i + 1 < bytes.size() ? "%02x," : "%02x", bytes[i]);
        const std::size_t tokenLength = i + 1 < bytes.size() ? 3 : 2;
        if (lineLength + tokenLength + 1 > LineWidth) {
            text += "\\";
            text += Eol;
            text += "  ";
            lineLength = 2;
        }
        text += token;
        lineLength += tokenLength;
    }
    return text;
}

// hex(1), hex(2) and hex(7) hold the stored bytes as UTF-16LE and one NUL character: the terminator
// of a text, the closing empty string of a multi-string (whose strings carry their own NULs).
std::vector<std::uint8_t> TextBytes(const TRegValue& value) {
    std::vector<std::uint8_t> bytes = ToUtf16Le(std::string(value.Data.begin(), value.Data.end()));
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// A quoted string carries any byte but line breaks, which would end its line, and NUL, which
// would end the text on reading.
bool QuotedCanCarry(const std::vector<std::uint8_t>& data) {
    for (std::uint8_t byte : data) {
        if (byte == '\r' || byte == '\n' || byte == 0)
            return false;
    }
    return true;
}

std::string ValueLine(const std::string& name, const TRegValue& value) {
    const std::string lhs = (name.empty() ? std::string("@") : Quoted(name)) + "=";
    switch (value.Type) {
    case TRegType::Sz:
        if (QuotedCanCarry(value.Data))
            return lhs + Quoted(std::string(value.Data.begin(), value.Data.end()));
        return HexLine(lhs + "hex(1):", TextBytes(value));
    case TRegType::Dword:
        if (value.Data.size() == 4) {
            char text[16];
            std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value.AsDword()));
            return lhs + text;
        }
        break;
    case TRegType::Binary:
        return HexLine(lhs + "hex:", value.Data);
    case TRegType::ExpandSz:
        return HexLine(lhs + "hex(2):", TextBytes(value));
    case TRegType::MultiSz:
        return HexLine(lhs + "hex(7):", TextBytes(value));
    default:
        break;
    }
    // Any other type, and a DWORD of another size, as its bytes; the type number is hexadecimal.
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.Type));
    return HexLine(lhs + type, value.Data);
}

// Names stand on one line each, in brackets or quotes that have no escape for a line break.
void RequireOneLine(const std::string& name, const char* what) {
    if (name.find('\n') != std::string::npos)
        throw ERegExportError(std::string("The ") + what + " \"" + name +
                              "\" holds a line break, which a .reg file cannot carry");
}

void ExportKey(IRegistry& registry, const TRegKeyName& key, std::string& text) {
    RequireOneLine(FullKeyName(key), "key");
    text += "[" + FullKeyName(key) + "]" + Eol;
    for (const auto& [name, value] : registry.EnumValues(key.Hive, key.Path)) {
        RequireOneLine(name, "value name");
        text += ValueLine(name, value) + Eol;
    }
    text += Eol;
    for (const std::string& name : registry.EnumSubKeys(key.Hive, key.Path))
        ExportKey(registry, SubKey(key, name), text);
}

} // namespace

std::string ExportRegFile(IRegistry& registry, const TRegKeyName& key) {
    std::string text = std::string("Windows Registry Editor Version 5.00") + Eol + Eol;
    ExportKey(registry, key, text);
    return text;
}

} // namespace cv::reg
