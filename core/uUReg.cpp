/*
 * Implements the settings store on the registry service: each call builds the section's path under
 * the updater root, opens the key and reads or writes one typed value. Reads and writes other than
 * the existence and integer checks create the key, and a refusal ends in the fatal stop with a
 * number for read, write or delete. Password values pass through ScramblePassword and
 * UnscramblePassword, and the marker value records that a key's passwords are scrambled. A plain
 * password met on a read is converted inside a store transaction.
 */
#include "core/uUReg.h"

#include "core/IMessageBox.h"
#include "core/uServices.h"
#include "platform/IRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace cv {

namespace {

constexpr THive Hive = THive::CurrentUser;
constexpr const char* MarkerName = "crypted";
constexpr const char* MarkerText = "1337";

// These numbers are appended to the fatal stop's text, one per kind of operation.
enum TStopNumber { StopRead = 2, StopWrite = 4, StopDelete = 5 };

IRegistry& Store() {
    return RequiredService(Services().Registry, "Registry");
}

// The stop service may return, so the exception keeps the caller from going on; without a stop
// service only the exception is raised.
[[noreturn]] void FatalStop(TStopNumber number) {
    const std::string text =
        "Sorry, can't open the registry. Maybe I have no rights to open it ? " + std::to_string(number);
    if (Services().FatalStop != nullptr)
        Services().FatalStop->Stop(text);
    throw EFatalStop(text);
}

// Opening with create: the key and its missing parents appear; a store that refuses is fatal.
std::string OpenWithCreate(const std::string& section, TStopNumber number) {
    const std::string path = TUReg::SectionPath(section);
    // Only ERegistryError becomes the fatal stop; other exceptions reach the caller.
    try {
        Store().CreateKey(Hive, path);
    } catch (const ERegistryError&) {
        FatalStop(number);
    }
    return path;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A missing value gives the empty text; a value of another kind throws rather than being
// converted.
std::string StoredString(const std::string& path, const std::string& name) {
    const std::optional<TRegValue> value = Store().GetValue(Hive, path, name);
    if (!value)
        return {};
    if (!value->IsString())
        throw ERegistryError("Invalid data type for '" + name + "'");
    return value->AsString();
}

// Converting an unmarked key reads, scrambles and writes back. Two readers of the same plain password
// must not both scramble it, so the check of the marker and the conversion run in one store
// transaction: other threads and other processes see either the plain key or the marked one.
void ConvertUnmarkedPassword(const std::string& path, const std::string& name) {
    Store().RunInTransaction(Hive, [&] {
        // The marker is checked again inside the transaction, because another reader may have
        // converted the key after ReadString's own check.
        const std::optional<TRegValue> marker = Store().GetValue(Hive, path, MarkerName);
        if (marker && marker->IsString() && marker->AsString() == MarkerText)
            return; // converted meanwhile
        const std::string plain = StoredString(path, name);
        // An empty or missing password stays as it is, but the key is still marked, so later reads
        // do not try to convert it again.
        if (!plain.empty())
            Store().SetValue(Hive, path, name, TRegValue::String(ScramblePassword(plain)));
        Store().SetValue(Hive, path, MarkerName, TRegValue::String(MarkerText));
    });
}

} // namespace

std::string TUReg::SectionPath(const std::string& section) {
    std::string path = UpdaterRootKey;
    // Leading and trailing backslashes of the section are dropped, so "\Proxy\" gives the root
    // plus "\Proxy"; an empty or all-backslash section gives the root itself.
    std::size_t begin = section.find_first_not_of('\\');
    std::size_t end = section.find_last_not_of('\\');
    if (begin != std::string::npos)
        path += "\\" + section.substr(begin, end - begin + 1);
    return path;
}

bool TUReg::IsPasswordName(const std::string& name) {
    const std::string lower = Lower(name);
    return lower == "password" || lower == "updateproxypassword";
}

bool TUReg::KeyExists(const std::string& section, const std::string& subkey) {
    try {
        const std::string path = SectionPath(section);
        // The section and the subkey below it must both exist; any registry error counts as
        // absent.
        return Store().KeyExists(Hive, path) && Store().KeyExists(Hive, path + "\\" + subkey);
    } catch (const ERegistryError&) {
        return false;
    }
}

bool TUReg::ValueExists(const std::string& section, const std::string& name) {
    try {
        return Store().GetValue(Hive, SectionPath(section), name).has_value();
    } catch (const ERegistryError&) {
        return false;
    }
}

std::int32_t TUReg::ReadInteger(const std::string& section, const std::string& name) {
    try {
        const std::optional<TRegValue> value = Store().GetValue(Hive, SectionPath(section), name);
        // Only a 4-byte REG_DWORD counts. It is reinterpreted as signed, so 0xFFFFFFFF reads as
        // -1, the same as a missing value.
        if (value && value->Type == TRegType::Dword && value->Data.size() == 4)
            return static_cast<std::int32_t>(value->AsDword());
    } catch (const ERegistryError&) {
    }
    return -1;
}

bool TUReg::ReadBool(const std::string& section, const std::string& name) {
    // Unlike ReadInteger, this opens with create, so a missing section is created; errors of the
    // value read itself reach the caller.
    const std::string path = OpenWithCreate(section, StopRead);
    const std::optional<TRegValue> value = Store().GetValue(Hive, path, name);
    return value && value->Type == TRegType::Dword && value->Data.size() == 4 && value->AsDword() != 0;
}

TDateTime TUReg::ReadDateTime(const std::string& section, const std::string& name) {
    const std::string path = OpenWithCreate(section, StopRead);
    const std::optional<TRegValue> value = Store().GetValue(Hive, path, name);
    if (!value || value->Type != TRegType::Binary || value->Data.size() != 8)
        return UnixEpochDateTime;
    // Stored little-endian, as the other programs reading this tree expect.
    std::uint64_t bits = 0;
    // Byte 7 is shifted in first, so byte 0 ends up lowest: bytes 01 00 00 00 00 00 00 00 give
    // bits == 1.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | value->Data[static_cast<std::size_t>(i)];
    double days = 0;
    // memcpy reinterprets the 64 bits as the double day count without breaking aliasing rules.
    std::memcpy(&days, &bits, sizeof days);
    return TDateTime(days);
}

std::string TUReg::ReadString(const std::string& section, const std::string& name) {
    const std::string path = OpenWithCreate(section, StopRead);
    const bool isPassword = IsPasswordName(name);
    // The conversion runs before the read, so UnscramblePassword never receives a password that
    // was stored plainly.
    if (isPassword) {
        const std::optional<TRegValue> marker = Store().GetValue(Hive, path, MarkerName);
        if (!(marker && marker->IsString() && marker->AsString() == MarkerText))
            ConvertUnmarkedPassword(path, name);
    }
    const std::string stored = StoredString(path, name);
    // A missing password reads as empty, since the empty text unscrambles to the empty text.
    return isPassword ? UnscramblePassword(stored) : stored;
}

void TUReg::WriteInteger(const std::string& section, const std::string& name, std::int32_t value) {
    const std::string path = OpenWithCreate(section, StopWrite);
    // A negative value is stored as its bit pattern, so -1 becomes 0xFFFFFFFF, which ReadInteger
    // turns back into -1.
    Store().SetValue(Hive, path, name, TRegValue::Dword(static_cast<std::uint32_t>(value)));
}

void TUReg::WriteBool(const std::string& section, const std::string& name, bool value) {
    const std::string path = OpenWithCreate(section, StopWrite);
    Store().SetValue(Hive, path, name, TRegValue::Dword(value ? 1 : 0));
}

void TUReg::WriteDateTime(const std::string& section, const std::string& name, TDateTime value) {
    const std::string path = OpenWithCreate(section, StopWrite);
    const double days = value.Value();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &days, sizeof bits);
    std::vector<std::uint8_t> bytes(8);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Store().SetValue(Hive, path, name, TRegValue::Binary(std::move(bytes)));
}

void TUReg::WriteString(const std::string& section, const std::string& name, const std::string& value) {
    const std::string path = OpenWithCreate(section, StopWrite);
    // An empty password is stored as plain empty text and leaves the marker as it is;
    // ScramblePassword must not receive empty text.
    if (IsPasswordName(name) && !value.empty()) {
        // Marker and scrambled value change together, so no reader sees the one without the other.
        const std::string scrambled = ScramblePassword(value);
        Store().RunInTransaction(Hive, [&] {
            Store().SetValue(Hive, path, MarkerName, TRegValue::String(MarkerText));
            Store().SetValue(Hive, path, name, TRegValue::String(scrambled));
        });
        return;
    }
    Store().SetValue(Hive, path, name, TRegValue::String(value));
}

void TUReg::DeleteKey(const std::string& section, const std::string& subkey) {
    // The section is created if it is missing, so deleting below a missing section leaves an empty
    // section behind.
    const std::string path = OpenWithCreate(section, StopDelete);
    Store().DeleteKey(Hive, path + "\\" + subkey);
}

} // namespace cv
