// The registry requirement of a product: reading the "Requirement" element and testing it against
// the registry, read-only.
#include "discovery/uXMLProducts.h"

#include "core/uLogger.h"
#include "core/uServices.h"
#include "discovery/uConvert.h"
#include "discovery/uXMLDocument.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace cv {
namespace {

// The position of each word plus one is its compare type, so "keyexist" gives 1 and
// "valuegreaterthanorequalto" gives 10; reordering the table changes every type number.
constexpr std::array<std::string_view, 10> CompareWords = {"keyexist",         "keynotexist",
                                                           "valueexist",       "valuenotexist",
                                                           "valueequalto",     "valuenotequalto",
                                                           "valuelessthan",    "valuelessthanorequalto",
                                                           "valuegreaterthan", "valuegreaterthanorequalto"};

// Only ASCII letters are lowered, so matching the root and compare words ignores case without
// depending on the locale.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only the four abbreviations are accepted, in any case, "HKLM" and "hklm" alike; any other word,
// a full hive name included, gives nothing.
std::optional<THive> RootFromWord(const std::string& word) {
    const std::string lower = LowerAscii(word);
    if (lower == "hklm")
        return THive::LocalMachine;
    if (lower == "hkcu")
        return THive::CurrentUser;
    if (lower == "hkcr")
        return THive::ClassesRoot;
    if (lower == "hku")
        return THive::Users;
    return std::nullopt;
}

// Zero is left free for a word found nowhere in the table, which Get_RequirementData reports as an
// unknown compare type.
std::uint8_t CompareTypeFromWord(const std::string& word) {
    const std::string lower = LowerAscii(word);
    for (std::size_t i = 0; i < CompareWords.size(); ++i)
        if (lower == CompareWords[i])
            return static_cast<std::uint8_t>(i + 1);
    return 0;
}

// Registry data as the comparison sees it: a string, a signed integer, or nothing (a missing value
// or any other type).
using TRegistryData = std::variant<std::monostate, std::string, std::int32_t>;

TRegistryData ToRegistryData(const std::optional<TRegValue>& value) {
    if (!value)
        return {};
    // Only Sz and a DWORD of exactly four bytes give data; any other type or length compares as no
    // data.
    if (value->Type == TRegType::Sz)
        return value->AsString();
    // The DWORD is compared as a signed 32-bit number.
    if (value->Type == TRegType::Dword && value->Data.size() == 4)
        return static_cast<std::int32_t>(value->AsDword());
    return {};
}

// Sign of left - right, where left is the attribute text; with no registry data left is greater.
int CompareLeftRight(const std::string& left, const TRegistryData& right) {
    if (const auto* text = std::get_if<std::string>(&right)) {
        // compare may give any negative or positive number; it is reduced to -1, 0 or 1.
        const int order = left.compare(*text); // bytewise, case significant
        return (order > 0) - (order < 0);
    }
    if (const auto* number = std::get_if<std::int32_t>(&right)) {
        // Against a DWORD both sides are compared as numbers: Value "10" against data 9 gives 1,
        // though as texts "10" would sort before "9".
        const double leftNumber = StrToFloat(left);
        const double rightNumber = *number;
        return (leftNumber > rightNumber) - (leftNumber < rightNumber);
    }
    // Missing data makes left greater, so ValueNotEqualTo, ValueGreaterThan and
    // ValueGreaterThanOrEqualTo are met while ValueEqualTo and both less-than tests are not.
    return 1;
}

std::optional<std::string> Attribute(const TProductSnapshot& product, TRequirementAttribute attribute) {
    const TProductSnapshot::TPiece& piece = product.Requirement[attribute];
    // Only a piece in state Text yields its text; every other state reads as a missing attribute.
    if (piece.State != TProductSnapshot::TState::Text)
        return std::nullopt;
    return product.Text(piece);
}

// Any ERegistryError from KeyExists is treated like a missing key, so Get_Requirement takes its
// key-missing branch.
bool KeyOpens(IRegistry& registry, THive hive, const std::string& key) {
    try {
        return registry.KeyExists(hive, key);
    } catch (const ERegistryError&) {
        return false; // a key that may not be read counts as not opened
    }
}

} // namespace

// Fills record attribute by attribute in the order root, compare, key, value name, value, and
// returns false at the first missing or unknown one, leaving the later fields as record held them.
// HasRequirement is set before anything else so that Get_Requirement can tell a product without a
// requirement from one whose requirement cannot be read.
bool TXMLProduct::Get_RequirementData(TRequirementData& record) const {
    if (!FProduct->HasRequirement) {
        record.HasRequirement = false;
        Logger().Info("update.xml contains no \"Requirement\" Key in TXMLProduct.Get_RequirementData");
        return false;
    }
    record.HasRequirement = true;

    const std::optional<std::string> root = Attribute(*FProduct, raRoot);
    if (!root) {
        Logger().Warning("update.xml contains no \"root\" attribute in TXMLProduct.Get_RequirementData");
        return false;
    }
    const std::optional<THive> hive = RootFromWord(*root);
    if (!hive) {
        Logger().Warning("Root attribute includes no known rootkey in TXMLProduct.Get_RequirementData "
                         "(rootkey is: " +
                         *root + ")");
        return false;
    }
    record.RootKey = *hive;

    const std::optional<std::string> compare = Attribute(*FProduct, raCompare);
    if (!compare) {
        Logger().Warning("update.xml contains no \"Compare\" attribute in TXMLProduct.Get_RequirementData");
        return false;
    }
    const std::uint8_t compareType = CompareTypeFromWord(*compare);
    if (compareType == 0) {
        Logger().Warning("Compare attribute includes no known compare type in "
                         "TXMLProduct.Get_RequirementData (comparetype is: " +
                         *compare + ")");
        return false;
    }
    record.CompareType = compareType;

    const std::optional<std::string> key = Attribute(*FProduct, raKey);
    if (!key) {
        Logger().Warning("update.xml contains no \"key\" attribute in TXMLProduct.Get_RequirementData");
        return false;
    }
    record.Key = *key;

    const std::optional<std::string> valueName = Attribute(*FProduct, raValueName);
    if (!valueName) {
        Logger().Warning("update.xml contains no \"ValueName\" attribute in TXMLProduct.Get_RequirementData");
        return false;
    }
    record.ValueName = *valueName;

    // Value may be missing only for KeyNotExist; every other type, KeyExist included, fails
    // without it.
    record.Value = Attribute(*FProduct, raValue);
    if (record.Value)
        return true;
    if (record.CompareType == ctKeyNotExist) {
        Logger().Warning("update.xml contains no \"Value\" attribute in TXMLProduct.Get_RequirementData "
                         "but compare is KeyNotExist");
        return true;
    }
    Logger().Warning("update.xml contains no \"Value\" attribute in TXMLProduct.Get_RequirementData");
    return false;
}

bool TXMLProduct::Get_Requirement() const {
    TRequirementData data;
    if (!Get_RequirementData(data)) {
        // No requirement at all counts as met; a requirement that could not be read counts as not
        // met.
        if (!data.HasRequirement) {
            Logger().Info("No requirement in TXMLProduct.Get_Requirement");
            return true;
        }
        Logger().Info("GetRequirementData was false in TXMLProduct.Get_Requirement");
        return false;
    }

    // The registry service is looked up only after the data was read, so a product without a
    // requirement needs none.
    IRegistry& registry = RequiredService(Services().Registry, "Registry");
    // When the key cannot be opened, the three negative tests are met and all others fail: no
    // value can exist, and missing data is unequal to any Value.
    if (!KeyOpens(registry, data.RootKey, data.Key))
        return data.CompareType == ctKeyNotExist || data.CompareType == ctValueNotExist ||
               data.CompareType == ctValueNotEqualTo;

    // The key tests need no value: only the value tests read one.
    const bool keyTest = data.CompareType == ctKeyExist || data.CompareType == ctKeyNotExist;
    const std::optional<TRegValue> value =
        keyTest ? std::nullopt : registry.GetValue(data.RootKey, data.Key, data.ValueName);
    // Every value test has a Value here; the empty fallback serves only KeyNotExist, which never
    // compares.
    const std::string left = data.Value.value_or(std::string());
    switch (data.CompareType) {
    case ctKeyExist:
        return true;
    // The key opened, so KeyNotExist fails.
    case ctKeyNotExist:
        return false;
    case ctValueExist:
        return value.has_value();
    case ctValueNotExist:
        return !value.has_value();
    case ctValueEqualTo:
        return CompareLeftRight(left, ToRegistryData(value)) == 0;
    case ctValueNotEqualTo:
        return CompareLeftRight(left, ToRegistryData(value)) != 0;
    case ctValueLessThan:
        return CompareLeftRight(left, ToRegistryData(value)) < 0;
    case ctValueLessThanOrEqualTo:
        return CompareLeftRight(left, ToRegistryData(value)) <= 0;
    case ctValueGreaterThan:
        return CompareLeftRight(left, ToRegistryData(value)) > 0;
    case ctValueGreaterThanOrEqualTo:
        return CompareLeftRight(left, ToRegistryData(value)) >= 0;
    default:
        return false;
    }
}

} // namespace cv
