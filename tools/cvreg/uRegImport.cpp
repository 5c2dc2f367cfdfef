/*
 * Reads a .reg file text and applies it to an IRegistry in two passes. ParseChanges decodes the
 * text, joins continued lines and turns each key and value line into a TChange. Only when the
 * whole file has parsed does ImportRegFile apply the changes, so a syntax error throws
 * ERegFileError, with its line number, before anything is written. The changes are applied hive by
 * hive, one transaction per hive, in file order within the hive.
 */
#include "tools/cvreg/uRegImport.h"

#include "tools/cvreg/uRegKeyName.h"
#include "tools/cvreg/uRegUtf16.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace cv::reg {

namespace {

// One change the file asks for, in file order.
struct TChange {
    // CreateKey and DeleteKey use only Key, DeleteValue also uses Name, and SetValue uses Name and
    // Value.
    enum class TKind { CreateKey, DeleteKey, SetValue, DeleteValue };
    TKind Kind;
    TRegKeyName Key;
    std::string Name;
    TRegValue Value;
};

class TParser {
public:
    // FLine is the file line the parsed text started on and goes into every message. FUnicode
    // decides how the text forms hex(1), hex(2) and hex(7) turn bytes into text.
    TParser(std::size_t line, bool unicode) : FLine(line), FUnicode(unicode) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw ERegFileError("line " + std::to_string(FLine) + ": " + what);
    }

    // A quoted text at the start of rest, which is moved past it.
    std::string Quoted(std::string_view& rest) const {
        // Example: for the rest "a\"b"=1 the text is a"b and rest becomes =1.
        if (rest.empty() || rest.front() != '"')
            Fail("a quoted text was expected");
        std::string text;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '"') {
                rest.remove_prefix(i + 1);
                return text;
            }
            if (c == '\\') {
                // Only a backslash or a quote may be escaped; any other character after a
                // backslash, or a backslash at the very end, fails.
                if (++i >= rest.size() || (rest[i] != '\\' && rest[i] != '"'))
                    Fail("only \\\\ and \\\" may follow a backslash in a quoted text");
            }
            text += rest[i];
        }
        Fail("a quoted text has no closing quote");
    }

    std::vector<std::uint8_t> HexBytes(std::string_view text) const {
        std::vector<std::uint8_t> bytes;
        std::string digits;
        for (char c : text) {
            // Blanks and tabs between digits and commas are skipped, so "01, 02" gives {0x01,
            // 0x02}.
            if (c == ' ' || c == '\t')
                continue;
            if (c == ',') {
                bytes.push_back(HexByte(digits));
                digits.clear();
            } else {
                digits += c;
            }
        }
        // The last byte has no comma after it. An empty text gives no bytes, a trailing comma
        // after a byte fails, and an empty piece between two commas fails in HexByte.
        if (!digits.empty())
            bytes.push_back(HexByte(digits));
        else if (!bytes.empty())
            Fail("hex data ends with a comma");
        return bytes;
    }

    TRegValue Data(std::string_view data) const {
        // A quoted form is stored with String's one-argument form; only blanks may follow the
        // closing quote.
        if (!data.empty() && data.front() == '"') {
            std::string_view rest = data;
            const std::string text = Quoted(rest);
            if (!Blank(rest))
                Fail("text after the quoted data");
            return TRegValue::String(text);
        }
        if (StartsWith(data, "dword:")) {
            const std::string_view digits = Trimmed(data.substr(6));
            std::uint32_t number = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
            // At most eight digits, so "dword:000000001" is refused though its value fits;
            // from_chars also enforces the 32-bit range.
            if (digits.empty() || digits.size() > 8 || error != std::errc() ||
                end != digits.data() + digits.size())
                Fail("dword: needs one to eight hex digits");
            return TRegValue::Dword(number);
        }
        if (StartsWith(data, "hex:"))
            return TRegValue::Binary(HexBytes(data.substr(4)));
        if (StartsWith(data, "hex(")) {
            // The type number sits between "hex(" and the first "):" and is hexadecimal, so
            // "hex(b):" is type 11 and "hex(7):61,00,00,00" is type 7 with four bytes.
            const std::size_t close = data.find("):");
            std::uint32_t type = 0;
            const char* first = data.data() + 4;
            const char* last = data.data() + (close == std::string_view::npos ? 4 : close);
            const auto [end, error] = std::from_chars(first, last, type, 16);
            if (close == std::string_view::npos || first == last || error != std::errc() || end != last)
                Fail("hex( needs a hex type number and \"):\"");
            return TypedValue(static_cast<TRegType>(type), HexBytes(data.substr(close + 2)));
        }
        Fail("unknown data form");
    }

    static bool StartsWith(std::string_view text, std::string_view prefix) {
        return text.substr(0, prefix.size()) == prefix;
    }
    static std::string_view Trimmed(std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }
    static bool Blank(std::string_view text) { return Trimmed(text).empty(); }

private:
    // One or two digits per byte: "a" gives 0x0A, while "" and "100" fail.
    std::uint8_t HexByte(const std::string& digits) const {
        std::uint8_t byte = 0;
        const char* last = digits.data() + digits.size();
        const auto [end, error] = std::from_chars(digits.data(), last, byte, 16);
        if (digits.empty() || digits.size() > 2 || error != std::errc() || end != last)
            Fail("\"" + digits + "\" is no hex byte");
        return byte;
    }

    // The text forms hold their final NUL character: the stored value does not.
    TRegValue TypedValue(TRegType type, std::vector<std::uint8_t> bytes) const {
        // Non-text types keep their bytes as written.
        if (type != TRegType::Sz && type != TRegType::ExpandSz && type != TRegType::MultiSz)
            return TRegValue{type, std::move(bytes)};
        std::string text;
        // A Unicode file stores texts as UTF-16LE bytes, and a REGEDIT4 file's bytes are taken
        // unchanged as 8-bit text. Example: hex(2):61,00,00,00 in a Unicode file decodes to "a"
        // plus one NUL, which is then dropped.
        if (FUnicode) {
            const std::optional<std::string> decoded = FromUtf16Le(bytes);
            if (!decoded)
                Fail("the text is no UTF-16LE");
            text = *decoded;
        } else {
            text.assign(bytes.begin(), bytes.end());
        }
        // Only one trailing NUL is dropped, so a multi-string keeps the NULs that end its own
        // strings.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        return TRegValue::String(text, type);
    }

    std::size_t FLine;
    bool FUnicode;
};

// The file as UTF-8 or 8-bit text: regedit writes UTF-16LE with a byte order mark.
std::string DecodedText(const std::string& text) {
    // A text starting with bytes FF FE is decoded from UTF-16LE after those two bytes. A UTF-8
    // byte order mark is dropped, and any other text passes unchanged.
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE) {
        const std::optional<std::string> decoded =
            FromUtf16Le(std::vector<std::uint8_t>(text.begin() + 2, text.end()));
        if (!decoded)
            throw ERegFileError("the file is no UTF-16LE text");
        return *decoded;
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        return text.substr(3);
    return text;
}

// The lines with their numbers, hex data that goes on over several lines joined into one.
std::vector<std::pair<std::size_t, std::string>> LogicalLines(const std::string& text) {
    std::vector<std::pair<std::size_t, std::string>> lines;
    bool continued = false;
    std::size_t number = 0;
    // Every physical line is counted, blank or not, so the numbers in messages match the file.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        // Removing a final CR lets both CR LF and LF line ends work.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = TParser::Trimmed(line);
        const bool goesOn = !trimmed.empty() && trimmed.front() != ';' && trimmed.back() == '\\';
        const std::string_view content = goesOn ? trimmed.substr(0, trimmed.size() - 1) : line;
        if (continued)
            lines.back().second += TParser::Trimmed(content);
        else
            lines.emplace_back(number, std::string(content));
        continued = goesOn;
    }
    return lines;
}

std::vector<TChange> ParseChanges(const std::string& fileText) {
    const std::string text = DecodedText(fileText);
    std::vector<TChange> changes;
    // Stays empty until the header line. Before then the parser's Unicode flag does not matter,
    // because only the header is checked.
    std::optional<bool> unicode;
    std::optional<TRegKeyName> key; // the key of the latest [KEY] line; none after [-KEY]
    // Stays set until the next key line, so every value after [-KEY] is parsed but not stored.
    bool keyDeleted = false;
    for (const auto& [number, line] : LogicalLines(text)) {
        std::string_view rest = TParser::Trimmed(line);
        if (rest.empty() || rest.front() == ';')
            continue;
        TParser parser(number, unicode.value_or(true));
        // The first non-blank, non-comment line must be a header; "REGEDIT4" selects 8-bit texts.
        if (!unicode) {
            if (rest == "Windows Registry Editor Version 5.00")
                unicode = true;
            else if (rest == "REGEDIT4")
                unicode = false;
            else
                parser.Fail("the file does not start with \"Windows Registry Editor Version 5.00\"");
            continue;
        }
        if (rest.front() == '[') {
            if (rest.back() != ']')
                parser.Fail("a key line must end with \"]\"");
            rest = rest.substr(1, rest.size() - 2);
            // A leading "-" inside the brackets marks a key deletion; the rest must still be a
            // known key name.
            keyDeleted = !rest.empty() && rest.front() == '-';
            if (keyDeleted)
                rest.remove_prefix(1);
            key = ParseKeyName(std::string(rest));
            if (!key)
                parser.Fail("unknown key name \"" + std::string(rest) + "\"");
            changes.push_back(
                {keyDeleted ? TChange::TKind::DeleteKey : TChange::TKind::CreateKey, *key, {}, {}});
            continue;
        }
        std::string name;
        // "@" names the default value, which is stored with the empty name.
        if (rest.front() == '@')
            rest.remove_prefix(1);
        else
            name = parser.Quoted(rest);
        rest = TParser::Trimmed(rest);
        if (rest.empty() || rest.front() != '=')
            parser.Fail("\"=\" was expected after the value name");
        rest = TParser::Trimmed(rest.substr(1));
        // Checked after the name and "=" are read, so an error in those is reported first.
        if (!key)
            parser.Fail("a value before the first key");
        // "name"=- deletes the value, and this is recorded even after [-KEY].
        if (rest == "-") {
            changes.push_back({TChange::TKind::DeleteValue, *key, name, {}});
            continue;
        }
        TRegValue value = parser.Data(rest);
        // Values of a key the file deletes are ignored, as regedit ignores them.
        if (!keyDeleted)
            changes.push_back({TChange::TKind::SetValue, *key, name, std::move(value)});
    }
    // No header was found: the text has only blanks or comments, or nothing at all.
    if (!unicode)
        throw ERegFileError("the file is empty");
    return changes;
}

void Apply(IRegistry& registry, const TChange& change) {
    const TRegKeyName& key = change.Key;
    switch (change.Kind) {
    case TChange::TKind::CreateKey:
        registry.CreateKey(key.Hive, key.Path);
        break;
    case TChange::TKind::DeleteKey:
        // Return values are not checked, so deleting a key or value that does not exist does not
        // stop the import.
        registry.DeleteKey(key.Hive, key.Path);
        break;
    case TChange::TKind::SetValue:
        registry.SetValue(key.Hive, key.Path, change.Name, change.Value);
        break;
    case TChange::TKind::DeleteValue:
        registry.DeleteValue(key.Hive, key.Path, change.Name);
        break;
    }
}

} // namespace

void ImportRegFile(IRegistry& registry, const std::string& text) {
    const std::vector<TChange> changes = ParseChanges(text);
    std::vector<THive> hives;
    for (const TChange& change : changes) {
        // Hives are kept in the order they first appear.
        if (std::find(hives.begin(), hives.end(), change.Key.Hive) == hives.end())
            hives.push_back(change.Key.Hive);
    }
    for (THive hive : hives) {
        // Each hive's transaction applies that hive's changes in file order; changes to different
        // hives go into separate transactions.
        registry.RunInTransaction(hive, [&] {
            for (const TChange& change : changes) {
                if (change.Key.Hive == hive)
                    Apply(registry, change);
            }
        });
    }
}

} // namespace cv::reg
