// The registry on Linux: one SQLite database per hive.
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/Calvarin/registry/HKCU.sqlite (XDG_CONFIG_HOME: ~/.config)
//   HKEY_LOCAL_MACHINE  $CALVARIN_MACHINE_DIR/registry/HKLM.sqlite (CALVARIN_MACHINE_DIR:
//   HKEY_CLASSES_ROOT   $CALVARIN_MACHINE_DIR/registry/HKCR.sqlite  /var/lib/calvarin)
//   HKEY_USERS          $CALVARIN_MACHINE_DIR/registry/HKU.sqlite
// A missing file reads as an empty hive and is only created by the first write. Every operation is
// one SQLite transaction: reads in a deferred one, writes take the write lock up front, and creating
// a key that exists is a read. The databases run in WAL mode with a busy timeout, so several
// processes can share a hive and a crash never leaves half an operation. Each connection prepares
// its statements once and keeps them, and remembers the ids of the keys it found until someone
// writes the hive.
//
// Threads share one connection per hive behind a per-hive lock; a thread inside RunInTransaction
// holds that lock until its function returns (inside RunInReadTransaction, the locks of all hives),
// so other threads wait for it (they never fail). The function must therefore not wait for another
// thread that uses the same hive.
#pragma once

#include "platform/IRegistry.h"

#include <array>
#include <filesystem>
#include <memory>

namespace cv {

class TSqliteRegistry final : public IRegistry {
public:
    // The hive files are taken from the environment now (see above).
    TSqliteRegistry();
    ~TSqliteRegistry() override;
    TSqliteRegistry(const TSqliteRegistry&) = delete;
    TSqliteRegistry& operator=(const TSqliteRegistry&) = delete;

    // Where the hive's database lives according to the current environment.
    static std::filesystem::path DefaultHivePath(THive hive);
    // Where this registry keeps the hive.
    const std::filesystem::path& HivePath(THive hive) const;

    bool KeyExists(THive hive, const std::string& path) override;
    void CreateKey(THive hive, const std::string& path) override;
    // The root key of a hive cannot be deleted (ERegistryError).
    bool DeleteKey(THive hive, const std::string& path) override;
    std::optional<TRegValue> GetValue(THive hive, const std::string& path, const std::string& name) override;
    void SetValue(THive hive, const std::string& path, const std::string& name,
                  const TRegValue& value) override;
    bool DeleteValue(THive hive, const std::string& path, const std::string& name) override;
    std::vector<std::string> EnumSubKeys(THive hive, const std::string& path) override;
    std::vector<std::pair<std::string, TRegValue>> EnumValues(THive hive, const std::string& path) override;
    void RunInTransaction(THive hive, const std::function<void()>& fn) override;
    // Holds every hive's lock while fn runs.
    void RunInReadTransaction(const std::function<void()>& fn) override;
    std::optional<std::int64_t> ChangeStamp(THive hive) override;

private:
    struct THiveState;
    THiveState& State(THive hive) const;
    // Opens the hive's connection for reading; false when the hive has no database yet.
    static bool OpenForRead(THiveState& state);
    // Opens the hive's connection for writing, creating folder, file and tables when needed.
    static void OpenForWrite(THiveState& state);
    template <class T, class F> T Read(THive hive, T missing, F&& body);
    template <class F> auto Write(THive hive, F&& body);
    // Ends the read transaction that a RunInReadTransaction keeps open on the hive.
    static void EndSnapshot(THiveState& state);

    std::array<std::unique_ptr<THiveState>, 4> FHives;
    // Nesting of RunInReadTransaction; changed only while every hive's lock is held.
    int FReadBatch = 0;
};

} // namespace cv
