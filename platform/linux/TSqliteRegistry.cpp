#include "platform/linux/TSqliteRegistry.h"

#include "platform/linux/uSqlite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <type_traits>
#include <unistd.h>

namespace cv {

namespace {

namespace fs = std::filesystem;

// How long an operation waits for another process's write transaction before it fails.
constexpr int BusyTimeoutMs = 30000;

// The key tree: top-level keys have parent 0, which is also the id of the hive's root key when it
// holds values. Names compare by SQLite's NOCASE collation, which folds ASCII letters only, as the
// registry does; rows keep the name as first written. Ids grow, so ordering by id is creation order.
constexpr const char* SchemaSql = "CREATE TABLE IF NOT EXISTS keys("
                                  " id INTEGER PRIMARY KEY,"
                                  " parent INTEGER NOT NULL,"
                                  " name TEXT NOT NULL COLLATE NOCASE,"
                                  " UNIQUE(parent, name));"
                                  "CREATE TABLE IF NOT EXISTS vals("
                                  " id INTEGER PRIMARY KEY,"
                                  " key INTEGER NOT NULL,"
                                  " name TEXT NOT NULL COLLATE NOCASE,"
                                  " type INTEGER NOT NULL,"
                                  " data BLOB NOT NULL,"
                                  " UNIQUE(key, name));";

constexpr std::int64_t RootKeyId = 0;

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::optional<std::int64_t> FindChild(sqlite3* db, std::int64_t parent, const std::string& name) {
    sqlite::TStatement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
    find.Bind(1, parent).Bind(2, name);
    if (!find.Step())
        return std::nullopt;
    return find.Int(0);
}

std::optional<std::int64_t> FindKey(sqlite3* db, const std::string& path) {
    std::int64_t id = RootKeyId;
    for (const std::string& part : SplitKeyPath(path)) {
        const auto child = FindChild(db, id, part);
        if (!child)
            return std::nullopt;
        id = *child;
    }
    return id;
}

std::int64_t EnsureKey(sqlite3* db, const std::string& path) {
    std::int64_t id = RootKeyId;
    for (const std::string& part : SplitKeyPath(path)) {
        if (const auto child = FindChild(db, id, part)) {
            id = *child;
            continue;
        }
        sqlite::TStatement insert(db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
        insert.Bind(1, id).Bind(2, part).Run();
        id = sqlite3_last_insert_rowid(db);
    }
    return id;
}

void DeleteSubtree(sqlite3* db, std::int64_t id) {
    static constexpr const char* Subtree = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
                                           "FROM keys JOIN tree ON keys.parent = tree.id) ";
    sqlite::TStatement values(db, (std::string(Subtree) + "DELETE FROM vals WHERE key IN tree").c_str());
    values.Bind(1, id).Run();
    sqlite::TStatement keys(db, (std::string(Subtree) + "DELETE FROM keys WHERE id IN tree").c_str());
    keys.Bind(1, id).Run();
}

bool HasTables(sqlite3* db) {
    sqlite::TStatement query(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vals'");
    return query.Step();
}

// An SQLite URI that opens the file without locks or journal files.
std::string ImmutableUri(const fs::path& path) {
    std::string uri = "file:";
    for (char c : path.string()) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

void RollbackQuietly(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

} // namespace

struct TSqliteRegistry::THiveState {
    fs::path Path;
    std::recursive_mutex Mutex;
    sqlite::TDb Db;
    bool Writable = false; // Db may write and its tables exist
    bool ReadOnly = false; // Db can only read: opened again for every read, to see what others wrote since
    int Depth = 0;         // open write transaction plus savepoints, all on the thread holding Mutex
};

TSqliteRegistry::TSqliteRegistry() {
    for (THive hive : {THive::CurrentUser, THive::LocalMachine, THive::ClassesRoot, THive::Users}) {
        auto state = std::make_unique<THiveState>();
        state->Path = DefaultHivePath(hive);
        FHives[static_cast<std::size_t>(hive)] = std::move(state);
    }
}

TSqliteRegistry::~TSqliteRegistry() = default;

fs::path TSqliteRegistry::DefaultHivePath(THive hive) {
    if (hive == THive::CurrentUser) {
        fs::path config = EnvOr("XDG_CONFIG_HOME", "");
        // Relative values are invalid by the XDG rules and are ignored.
        if (config.empty() || config.is_relative())
            config = HomeFolder() / ".config";
        return config / "Calvarin" / "registry" / "HKCU.sqlite";
    }
    const fs::path machine = fs::path(EnvOr("CALVARIN_MACHINE_DIR", "/var/lib/calvarin")) / "registry";
    switch (hive) {
    case THive::LocalMachine:
        return machine / "HKLM.sqlite";
    case THive::ClassesRoot:
        return machine / "HKCR.sqlite";
    case THive::Users:
        return machine / "HKU.sqlite";
    default:
        throw ERegistryError("unknown registry hive");
    }
}

const fs::path& TSqliteRegistry::HivePath(THive hive) const {
    return State(hive).Path;
}

TSqliteRegistry::THiveState& TSqliteRegistry::State(THive hive) const {
    const auto index = static_cast<std::size_t>(hive);
    if (index >= FHives.size())
        throw ERegistryError("unknown registry hive");
    return *FHives[index];
}

sqlite3* TSqliteRegistry::OpenForRead(THiveState& state) {
    if (state.Db)
        return state.Db.get();
    std::error_code ec;
    if (!fs::exists(state.Path, ec))
        return nullptr; // an empty hive; reading never creates it
    const std::string path = state.Path.string();
    std::string error;
    // Without SQLITE_OPEN_CREATE: a file removed in the meantime must not come back empty.
    sqlite::TDb db = sqlite::Open(path, SQLITE_OPEN_READWRITE, &error);
    if (!db)
        db = sqlite::Open(path, SQLITE_OPEN_READONLY, &error);
    if (!db)
        throw ERegistryError("cannot open the registry hive " + path + ": " + error);
    sqlite3_busy_timeout(db.get(), BusyTimeoutMs);
    const bool readOnly = sqlite3_db_readonly(db.get(), "main") == 1;
    if (readOnly && sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
                        SQLITE_OK) {
        // WAL readers share an index file beside the database, which only appears with write rights to
        // the folder (a machine hive read by a user). While no writer is at work there is no -wal file
        // either, and the database file alone holds the whole hive: read it as it stands.
        if (fs::exists(path + "-wal", ec))
            sqlite::Fail(db.get(), "cannot read the registry hive " + path);
        db = sqlite::Open(ImmutableUri(state.Path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &error);
        if (!db)
            throw ERegistryError("cannot open the registry hive " + path + ": " + error);
    }
    state.Db = std::move(db);
    state.Writable = false;
    state.ReadOnly = readOnly;
    return state.Db.get();
}

sqlite3* TSqliteRegistry::OpenForWrite(THiveState& state) {
    if (state.Db && state.Writable)
        return state.Db.get();
    state.Db.reset();
    const std::string path = state.Path.string();
    std::error_code ec;
    fs::create_directories(state.Path.parent_path(), ec);
    if (ec)
        throw ERegistryError("cannot create the registry folder " + state.Path.parent_path().string() + ": " +
                             ec.message());
    std::string error;
    sqlite::TDb db = sqlite::Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db)
        throw ERegistryError("cannot open the registry hive " + path + ": " + error);
    if (sqlite3_db_readonly(db.get(), "main") == 1)
        throw ERegistryError("cannot write the registry hive " + path + ": it is read-only");
    sqlite3_busy_timeout(db.get(), BusyTimeoutMs);
    // WAL lets readers of other processes go on while one writes. Another process switching the same
    // new file at this moment may make this attempt busy; the mode is a property of the file, so its
    // switch serves us as well, and a rollback journal would stay correct regardless.
    if (sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK &&
        (sqlite3_errcode(db.get()) & 0xff) != SQLITE_BUSY)
        sqlite::Fail(db.get(), "cannot write the registry hive " + path);
    try {
        sqlite::Exec(db.get(), "BEGIN IMMEDIATE");
        sqlite::Exec(db.get(), SchemaSql);
        sqlite::Exec(db.get(), "COMMIT");
    } catch (const ERegistryError& e) {
        RollbackQuietly(db.get(), "ROLLBACK");
        throw ERegistryError("cannot write the registry hive " + path + ": " + e.what());
    }
    state.Db = std::move(db);
    state.Writable = true;
    return state.Db.get();
}

template <class T, class F> T TSqliteRegistry::Read(THive hive, T missing, F&& body) {
    THiveState& state = State(hive);
    std::lock_guard lock(state.Mutex);
    if (state.Depth > 0)
        return body(state.Db.get()); // inside this thread's write transaction
    sqlite3* db = OpenForRead(state);
    if (!db)
        return missing;
    const auto closeReadOnly = [&] {
        if (state.ReadOnly)
            state.Db.reset();
    };
    try {
        sqlite::Exec(db, "BEGIN");
        // A file that another process has just created may not have its tables yet.
        T result = state.Writable || HasTables(db) ? body(db) : std::move(missing);
        sqlite::Exec(db, "COMMIT");
        closeReadOnly();
        return result;
    } catch (...) {
        RollbackQuietly(db, "ROLLBACK");
        closeReadOnly();
        throw;
    }
}

template <class F> auto TSqliteRegistry::Write(THive hive, F&& body) {
    THiveState& state = State(hive);
    std::lock_guard lock(state.Mutex);
    sqlite3* db = state.Depth > 0 ? state.Db.get() : OpenForWrite(state);
    const int depth = state.Depth;
    const bool outer = depth == 0;
    // Nested work gets a savepoint, so its failure undoes only its own part of the transaction.
    sqlite::Exec(db, outer ? "BEGIN IMMEDIATE" : "SAVEPOINT nested");
    ++state.Depth;
    try {
        auto finish = [&] {
            --state.Depth;
            sqlite::Exec(db, outer ? "COMMIT" : "RELEASE nested");
        };
        if constexpr (std::is_void_v<decltype(body(db))>) {
            body(db);
            finish();
        } else {
            auto result = body(db);
            finish();
            return result;
        }
    } catch (...) {
        state.Depth = depth;
        if (outer) {
            RollbackQuietly(db, "ROLLBACK");
        } else {
            RollbackQuietly(db, "ROLLBACK TO nested");
            RollbackQuietly(db, "RELEASE nested");
        }
        throw;
    }
}

bool TSqliteRegistry::KeyExists(THive hive, const std::string& path) {
    if (SplitKeyPath(path).empty())
        return true; // every hive has its root key, even before its file exists
    return Read(hive, false, [&](sqlite3* db) { return FindKey(db, path).has_value(); });
}

void TSqliteRegistry::CreateKey(THive hive, const std::string& path) {
    Write(hive, [&](sqlite3* db) { EnsureKey(db, path); });
}

bool TSqliteRegistry::DeleteKey(THive hive, const std::string& path) {
    if (SplitKeyPath(path).empty())
        throw ERegistryError("the root key of a hive cannot be deleted");
    if (!KeyExists(hive, path))
        return false; // also keeps a missing hive file from being created
    return Write(hive, [&](sqlite3* db) {
        const auto id = FindKey(db, path);
        if (id)
            DeleteSubtree(db, *id);
        return id.has_value();
    });
}

std::optional<TRegValue> TSqliteRegistry::GetValue(THive hive, const std::string& path,
                                                   const std::string& name) {
    return Read(hive, std::optional<TRegValue>(), [&](sqlite3* db) -> std::optional<TRegValue> {
        const auto id = FindKey(db, path);
        if (!id)
            return std::nullopt;
        sqlite::TStatement query(db, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
        query.Bind(1, *id).Bind(2, name);
        if (!query.Step())
            return std::nullopt;
        return TRegValue{static_cast<TRegType>(query.Int(0)), query.Blob(1)};
    });
}

void TSqliteRegistry::SetValue(THive hive, const std::string& path, const std::string& name,
                               const TRegValue& value) {
    Write(hive, [&](sqlite3* db) {
        const auto id = FindKey(db, path);
        if (!id)
            throw ERegistryError("registry key not found: " + path);
        // An update keeps the value's place in the enumeration and the case of its name.
        sqlite::TStatement update(db, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND name = ?2");
        update.Bind(1, *id)
            .Bind(2, name)
            .Bind(3, static_cast<std::int64_t>(value.Type))
            .Bind(4, value.Data)
            .Run();
        if (sqlite3_changes(db) > 0)
            return;
        sqlite::TStatement insert(db, "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)");
        insert.Bind(1, *id)
            .Bind(2, name)
            .Bind(3, static_cast<std::int64_t>(value.Type))
            .Bind(4, value.Data)
            .Run();
    });
}

bool TSqliteRegistry::DeleteValue(THive hive, const std::string& path, const std::string& name) {
    if (!GetValue(hive, path, name))
        return false; // also keeps a missing hive file from being created
    return Write(hive, [&](sqlite3* db) {
        const auto id = FindKey(db, path);
        if (!id)
            return false;
        sqlite::TStatement remove(db, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
        remove.Bind(1, *id).Bind(2, name).Run();
        return sqlite3_changes(db) > 0;
    });
}

std::vector<std::string> TSqliteRegistry::EnumSubKeys(THive hive, const std::string& path) {
    return Read(hive, std::vector<std::string>(), [&](sqlite3* db) {
        std::vector<std::string> names;
        const auto id = FindKey(db, path);
        if (!id)
            return names;
        sqlite::TStatement query(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY id");
        query.Bind(1, *id);
        while (query.Step())
            names.push_back(query.Text(0));
        return names;
    });
}

std::vector<std::pair<std::string, TRegValue>> TSqliteRegistry::EnumValues(THive hive,
                                                                           const std::string& path) {
    using TValues = std::vector<std::pair<std::string, TRegValue>>;
    return Read(hive, TValues(), [&](sqlite3* db) {
        TValues values;
        const auto id = FindKey(db, path);
        if (!id)
            return values;
        sqlite::TStatement query(db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
        query.Bind(1, *id);
        while (query.Step())
            values.emplace_back(query.Text(0), TRegValue{static_cast<TRegType>(query.Int(1)), query.Blob(2)});
        return values;
    });
}

void TSqliteRegistry::RunInTransaction(THive hive, const std::function<void()>& fn) {
    Write(hive, [&](sqlite3*) { fn(); });
}

} // namespace cv
