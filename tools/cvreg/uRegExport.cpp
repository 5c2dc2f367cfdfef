#include "tools/cvreg/uRegExport.h"

#include <cstdio>
#include <iconv.h>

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

// UTF-16LE through iconv, from UTF-8 or, when the bytes are not UTF-8, from Latin-1.
std::vector<std::uint8_t> Utf16Le(const std::string& text) {
    for (const char* from : {"UTF-8", "ISO-8859-1"}) {
        iconv_t converter = iconv_open("UTF-16LE", from);
        if (converter == reinterpret_cast<iconv_t>(-1))
            continue;
        std::string input = text;
        std::vector<std::uint8_t> output(text.size() * 4 + 4);
        char* in = input.data();
        std::size_t inLeft = input.size();
        char* out = reinterpret_cast<char*>(output.data());
        std::size_t outLeft = output.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        iconv_close(converter);
        if (result != static_cast<std::size_t>(-1) && inLeft == 0) {
            output.resize(output.size() - outLeft);
            return output;
        }
    }
    std::vector<std::uint8_t> output; // unreachable with glibc; keep the bytes rather than lose them
    for (char c : text) {
        output.push_back(static_cast<std::uint8_t>(c));
        output.push_back(0);
    }
    return output;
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

std::string ValueLine(const std::string& name, const TRegValue& value) {
    const std::string lhs = (name.empty() ? std::string("@") : Quoted(name)) + "=";
    switch (value.Type) {
    case TRegType::Sz:
        return lhs + Quoted(value.AsString());
    case TRegType::Dword:
        if (value.Data.size() == 4) {
            char text[16];
            std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value.AsDword()));
            return lhs + text;
        }
        break;
    case TRegType::Binary:
        return HexLine(lhs + "hex:", value.Data);
    case TRegType::ExpandSz: {
        std::vector<std::uint8_t> bytes = Utf16Le(value.AsString());
        bytes.insert(bytes.end(), {0, 0});
        return HexLine(lhs + "hex(2):", bytes);
    }
    case TRegType::MultiSz: {
        std::vector<std::uint8_t> bytes;
        for (const std::string& item : value.AsMultiString()) {
            const auto utf16 = Utf16Le(item);
            bytes.insert(bytes.end(), utf16.begin(), utf16.end());
            bytes.insert(bytes.end(), {0, 0});
        }
        bytes.insert(bytes.end(), {0, 0});
        return HexLine(lhs + "hex(7):", bytes);
    }
    default:
        break;
    }
    return HexLine(lhs + "hex(" + std::to_string(static_cast<std::uint32_t>(value.Type)) + "):", value.Data);
}

void ExportKey(IRegistry& registry, const TRegKeyName& key, std::string& text) {
    text += "[" + FullKeyName(key) + "]" + Eol;
    for (const auto& [name, value] : registry.EnumValues(key.Hive, key.Path))
        text += ValueLine(name, value) + Eol;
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
