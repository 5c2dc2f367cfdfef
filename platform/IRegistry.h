// A hierarchical store of named, typed values: the registry. Key paths are separated by backslashes;
// key and value names compare without regard to case and keep the case they were first written in.
// All members may be called from any thread; each call is atomic.
// Errors: ERegistryError when the hive cannot be opened or the operation is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv {

enum class THive { CurrentUser, LocalMachine, ClassesRoot, Users };

// The registry's type numbers.
enum class TRegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };

// A value as the registry holds it: its type and its bytes. Texts are stored as their 8-bit bytes
// without terminator; a DWORD as 4 little-endian bytes; a multi-string as its strings each followed
// by a NUL byte.
struct TRegValue {
    TRegType Type = TRegType::None;
    std::vector<std::uint8_t> Data;

    static TRegValue String(const std::string& text, TRegType type = TRegType::Sz);
    static TRegValue Dword(std::uint32_t value);
    static TRegValue Binary(std::vector<std::uint8_t> bytes);
    static TRegValue MultiString(const std::vector<std::string>& texts);

    bool IsString() const { return Type == TRegType::Sz || Type == TRegType::ExpandSz; }
    std::string AsString() const;
    std::uint32_t AsDword() const; // requires Data.size() == 4
    std::vector<std::string> AsMultiString() const;

    friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

// The names of a key path: "\\Software\\\\Calvarin\\" gives {"Software", "Calvarin"}; surplus
// backslashes are ignored.
std::vector<std::string> SplitKeyPath(const std::string& path);

class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    virtual bool KeyExists(THive hive, const std::string& path) = 0;
    // Creates the key and every missing parent; an existing key is no error.
    virtual void CreateKey(THive hive, const std::string& path) = 0;
    // Deletes the key with all its values and subkeys. False when it did not exist.
    virtual bool DeleteKey(THive hive, const std::string& path) = 0;

    // Nothing when the key or the value does not exist. The empty name is the key's default value.
    virtual std::optional<TRegValue> GetValue(THive hive, const std::string& path,
                                              const std::string& name) = 0;
    // Writes the value into an existing key; ERegistryError when the key does not exist.
    virtual void SetValue(THive hive, const std::string& path, const std::string& name,
                          const TRegValue& value) = 0;
    // False when the key or value did not exist.
    virtual bool DeleteValue(THive hive, const std::string& path, const std::string& name) = 0;

    // Names as written, in the order they were created. Empty when the key does not exist.
    virtual std::vector<std::string> EnumSubKeys(THive hive, const std::string& path) = 0;
    virtual std::vector<std::pair<std::string, TRegValue>> EnumValues(THive hive,
                                                                      const std::string& path) = 0;

    // Runs fn inside one write transaction of the hive: calls of this registry that fn makes on the
    // same thread join it, and no other thread or process writes the hive in between. An exception
    // from fn rolls the transaction back and propagates.
    virtual void RunInTransaction(THive hive, const std::function<void()>& fn) = 0;

    // Runs fn with the reads it makes of each hive answered from one snapshot, taken at that hive's
    // first read: fn sees every hive as it was at one moment, and its reads cost no transaction
    // each. A write inside fn ends the snapshot of its hive first, so later reads see it. Calls of
    // other threads wait until fn returns, so fn must not wait for them. An exception from fn
    // propagates.
    virtual void RunInReadTransaction(const std::function<void()>& fn) = 0;

    // A number that changes with every change of the hive, made by this or any other process: two
    // equal answers mean that nothing was written in between. A hive without data answers 0.
    // Nothing when the hive cannot tell, so the caller has to assume a change.
    virtual std::optional<std::int64_t> ChangeStamp(THive hive) = 0;
};

} // namespace cv
