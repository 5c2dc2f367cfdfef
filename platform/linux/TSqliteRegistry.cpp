#include "platform/linux/TSqliteRegistry.h"

#include "platform/linux/uSqlite.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>

namespace cv {

namespace {

namespace fs = std::filesystem;

// How long an operation waits for another process's write transaction before it fails.
constexpr int BusyTimeoutMs = 30000;

// The key tree: top-level keys have parent 0, which is also the id of the hive's root key when it
// holds values. Names compare by SQLite's NOCASE collation, which folds ASCII letters only, as the
// registry does; rows keep the name as first written. Ids grow, so ordering by id is creation order.
// meta holds the hive's change counter: every write transaction that changes a row counts it up, so
// a reader learns from one number whether anything changed. It starts at a random value, so that a
// hive file removed and made anew does not repeat the numbers of its predecessor.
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
                                  " UNIQUE(key, name));"
                                  "CREATE TABLE IF NOT EXISTS meta("
                                  " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                  " generation INTEGER NOT NULL);"
                                  "INSERT OR IGNORE INTO meta(id, generation) VALUES(1, random() >> 1);";

constexpr std::int64_t RootKeyId = 0;

// The most key ids a connection remembers (TConnection::KeyIds).
constexpr std::size_t MaxKeyIds = 1024;

const std::string SubtreeSql = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id "
                               "FROM keys JOIN tree ON keys.parent = tree.id) ";

// The statements of a connection, each prepared at its first use and kept with the connection.
enum TSql : std::size_t {
    sqlBegin,
    sqlBeginImmediate,
    sqlCommit,
    sqlSavepoint,
    sqlRelease,
    sqlDataVersion,
    sqlHasTables,
    sqlHasMeta,
    sqlStamp,
    sqlCountChange,
    sqlFindChild,
    sqlInsertKey,
    sqlGetValue,
    sqlUpdateValue,
    sqlInsertValue,
    sqlDeleteValue,
    sqlSubKeys,
    sqlValues,
    sqlDeleteSubtreeValues,
    sqlDeleteSubtreeKeys,
    SqlCount
};

const std::array<std::string, SqlCount> SqlText = {
    "BEGIN",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "SAVEPOINT nested",
    "RELEASE nested",
    "PRAGMA data_version",
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'vals'",
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'meta'",
    "SELECT generation FROM meta WHERE id = 1",
    "UPDATE meta SET generation = generation + 1 WHERE id = 1",
    "SELECT id FROM keys WHERE parent = ?1 AND name = ?2",
    "INSERT INTO keys(parent, name) VALUES(?1, ?2)",
    "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2",
    "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND name = ?2",
    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)",
    "DELETE FROM vals WHERE key = ?1 AND name = ?2",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY id",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id",
    SubtreeSql + "DELETE FROM vals WHERE key IN tree",
    SubtreeSql + "DELETE FROM keys WHERE id IN tree",
};

// One open hive database with its kept statements and the ids of the keys it has found.
struct TConnection {
    sqlite::TDb Db;
    // Declared after Db, so they are finalized before the connection closes.
    std::array<std::unique_ptr<sqlite::TStatement>, SqlCount> Statements;
    bool TablesSeen = false; // keys and vals exist; tables are never dropped
    bool MetaSeen = false;
    // Ids of keys found, by parent id and name (see ChildName): every key above the last name of
    // a path, and the last key found. An id stays right while nothing is written: they are used in
    // read transactions only, forgotten when another connection has committed since they were
    // found (SQLite's data version tells) and after every write of this connection.
    std::unordered_map<std::string, std::int64_t> KeyIds;
    std::string LastKey; // empty: none
    std::int64_t LastKeyId = 0;
    std::int64_t KeyIdsVersion = -1;
    bool UseKeyIds = false; // inside a read transaction whose version KeyIds matches

    sqlite::TStatement& Get(TSql id) {
        std::unique_ptr<sqlite::TStatement>& statement = Statements[id];
        if (!statement)
            statement = std::make_unique<sqlite::TStatement>(Db.get(), SqlText[id].c_str(),
                                                             SQLITE_PREPARE_PERSISTENT);
        return *statement;
    }

    void Run(TSql id) {
        sqlite::TStatementUse use(Get(id));
        use->Run();
    }

    // At the start of a read transaction: keeps the key ids when nobody wrote since they were found.
    void BeginKeyIds() {
        std::int64_t version = 0;
        {
            sqlite::TStatementUse query(Get(sqlDataVersion));
            if (query->Step())
                version = query->Int(0);
        }
        if (version != KeyIdsVersion) {
            KeyIds.clear();
            LastKey.clear();
            KeyIdsVersion = version;
        }
        UseKeyIds = true;
    }

    void ForgetKeyIds() {
        KeyIds.clear();
        LastKey.clear();
        KeyIdsVersion = -1;
        UseKeyIds = false;
    }

    void Close() {
        for (auto& statement : Statements)
            statement.reset();
        Db.reset();
        TablesSeen = false;
        MetaSeen = false;
        ForgetKeyIds();
    }
};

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

std::optional<std::int64_t> FindChild(TConnection& conn, std::int64_t parent, std::string_view name) {
    sqlite::TStatementUse find(conn.Get(sqlFindChild));
    find->Bind(1, parent).Bind(2, name);
    if (!find->Step())
        return std::nullopt;
    return find->Int(0);
}

// The key of a child in KeyIds: the parent's id, then the name folded to lower case as NOCASE
// folds it (ASCII letters only).
void ChildName(std::string& out, std::int64_t parent, std::string_view name) {
    out.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    for (char c : name)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<std::int64_t> FindKey(TConnection& conn, const std::string& path) {
    std::int64_t id = RootKeyId;
    std::string child;
    // The names between backslashes; surplus backslashes name nothing.
    std::size_t start = 0;
    const auto nextName = [&]() -> std::string_view {
        while (start < path.size()) {
            const std::size_t end = std::min(path.find('\\', start), path.size());
            const std::string_view name(path.data() + start, end - start);
            start = end + 1;
            if (!name.empty())
                return name;
        }
        return {};
    };
    for (std::string_view part = nextName(); !part.empty();) {
        const std::string_view next = nextName();
        // The keys above the last name are few and read again and again: all of them are
        // remembered. Last names are often one per product; only the latest one is, for the calls
        // that read the same key one after the other.
        const bool last = next.empty();
        if (conn.UseKeyIds) {
            ChildName(child, id, part);
            if (last && child == conn.LastKey)
                return conn.LastKeyId;
            if (!last) {
                if (const auto known = conn.KeyIds.find(child); known != conn.KeyIds.end()) {
                    id = known->second;
                    part = next;
                    continue;
                }
            }
        }
        const auto found = FindChild(conn, id, part);
        if (!found)
            return std::nullopt;
        id = *found;
        if (conn.UseKeyIds && last) {
            conn.LastKey = child;
            conn.LastKeyId = id;
        } else if (conn.UseKeyIds) {
            if (conn.KeyIds.size() >= MaxKeyIds)
                conn.KeyIds.clear(); // inner keys one per product: start over rather than grow
            conn.KeyIds.emplace(child, id);
        }
        part = next;
    }
    return id;
}

std::int64_t EnsureKey(TConnection& conn, const std::string& path) {
    std::int64_t id = RootKeyId;
    for (const std::string& part : SplitKeyPath(path)) {
        if (const auto child = FindChild(conn, id, part)) {
            id = *child;
            continue;
        }
        sqlite::TStatementUse insert(conn.Get(sqlInsertKey));
        insert->Bind(1, id).Bind(2, part).Run();
        id = sqlite3_last_insert_rowid(conn.Db.get());
    }
    return id;
}

void DeleteSubtree(TConnection& conn, std::int64_t id) {
    for (TSql sql : {sqlDeleteSubtreeValues, sqlDeleteSubtreeKeys}) {
        sqlite::TStatementUse remove(conn.Get(sql));
        remove->Bind(1, id).Run();
    }
}

bool HasTables(TConnection& conn) {
    if (!conn.TablesSeen) {
        sqlite::TStatementUse query(conn.Get(sqlHasTables));
        conn.TablesSeen = query->Step();
    }
    return conn.TablesSeen;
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

// SQLite's files beside a hive in WAL mode.
constexpr const char* HelperSuffixes[] = {"-wal", "-shm"};

// A writer needs both helper files writable. One that an earlier reader left read-only is mended when
// it is ours; otherwise the error names it, as SQLite would only blame the hive.
void RequireWritableHelperFiles(const fs::path& hive) {
    for (const char* suffix : HelperSuffixes) {
        const std::string helper = hive.string() + suffix;
        struct stat info {};
        if (lstat(helper.c_str(), &info) != 0 || faccessat(AT_FDCWD, helper.c_str(), W_OK, AT_EACCESS) == 0)
            continue;
        if (info.st_uid == geteuid() && S_ISREG(info.st_mode) &&
            chmod(helper.c_str(), info.st_mode | S_IWUSR) == 0 &&
            faccessat(AT_FDCWD, helper.c_str(), W_OK, AT_EACCESS) == 0)
            continue;
        throw ERegistryError("cannot write the registry hive " + hive.string() + ": " + helper +
                             " is read-only");
    }
}

void ExecQuietly(sqlite3* db, const char* sql) {
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

} // namespace

struct TSqliteRegistry::THiveState {
    fs::path Path;
    std::recursive_mutex Mutex;
    TConnection Conn;
    bool Writable = false; // Conn may write and its tables exist
    bool ReadOnly = false; // Conn can only read: opened again for every read, to see what others wrote since
    int Depth = 0;         // open write transaction plus savepoints, all on the thread holding Mutex
    bool Snapshot = false; // a read transaction kept open for RunInReadTransaction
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

bool TSqliteRegistry::OpenForRead(THiveState& state) {
    if (state.Conn.Db)
        return true;
    std::error_code ec;
    if (!fs::exists(state.Path, ec))
        return false; // an empty hive; reading never creates it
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
    // While no writer is at work there is no -wal file with content, and the database file alone holds
    // the whole hive: read it as it stands. A WAL reader would make the -wal and -shm files, which
    // SQLite gives the database file's mode: left read-only, they would keep every later writer out
    // even after the hive's mode is restored. Without write rights to the folder (a machine hive read
    // by a user) they could not be made at all.
    const bool walInUse = fs::file_size(path + "-wal", ec) > 0 && !ec;
    if (readOnly && (!walInUse || sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr,
                                               nullptr, nullptr) != SQLITE_OK)) {
        if (walInUse)
            sqlite::Fail(db.get(), "cannot read the registry hive " + path);
        db = sqlite::Open(ImmutableUri(state.Path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &error);
        if (!db)
            throw ERegistryError("cannot open the registry hive " + path + ": " + error);
    }
    state.Conn.Db = std::move(db);
    state.Writable = false;
    state.ReadOnly = readOnly;
    return true;
}

void TSqliteRegistry::OpenForWrite(THiveState& state) {
    if (state.Conn.Db && state.Writable)
        return;
    state.Conn.Close();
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
    RequireWritableHelperFiles(state.Path);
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
        ExecQuietly(db.get(), "ROLLBACK");
        throw ERegistryError("cannot write the registry hive " + path + ": " + e.what());
    }
    state.Conn.Db = std::move(db);
    state.Conn.TablesSeen = true;
    state.Conn.MetaSeen = true;
    state.Writable = true;
    state.ReadOnly = false;
}

template <class T, class F> T TSqliteRegistry::Read(THive hive, T missing, F&& body) {
    THiveState& state = State(hive);
    std::lock_guard lock(state.Mutex);
    if (state.Depth > 0)
        return body(state.Conn); // inside this thread's write transaction
    TConnection& conn = state.Conn;
    const auto closeReadOnly = [&] {
        if (state.ReadOnly)
            conn.Close();
    };
    if (state.Snapshot) {
        try {
            return body(conn);
        } catch (...) {
            state.Snapshot = false;
            conn.UseKeyIds = false;
            ExecQuietly(conn.Db.get(), "ROLLBACK");
            closeReadOnly();
            throw;
        }
    }
    if (!OpenForRead(state))
        return missing;
    try {
        conn.Run(sqlBegin);
        // A file that another process has just created may not have its tables yet.
        const bool tables = HasTables(conn);
        if (tables)
            conn.BeginKeyIds();
        T result = tables ? body(conn) : std::move(missing);
        if (tables && FReadBatch > 0) {
            state.Snapshot = true; // the batch's later reads of this hive go on in this transaction
            return result;
        }
        conn.UseKeyIds = false;
        conn.Run(sqlCommit);
        closeReadOnly();
        return result;
    } catch (...) {
        conn.UseKeyIds = false;
        ExecQuietly(conn.Db.get(), "ROLLBACK");
        closeReadOnly();
        throw;
    }
}

void TSqliteRegistry::EndSnapshot(THiveState& state) {
    if (!state.Snapshot)
        return;
    state.Snapshot = false;
    TConnection& conn = state.Conn;
    conn.UseKeyIds = false;
    // Ending a read cannot lose anything; a failure only means SQLite ended it already.
    ExecQuietly(conn.Db.get(), "COMMIT");
    if (state.ReadOnly)
        conn.Close();
}

template <class F> auto TSqliteRegistry::Write(THive hive, F&& body) {
    THiveState& state = State(hive);
    std::lock_guard lock(state.Mutex);
    if (state.Depth == 0) {
        EndSnapshot(state); // a write inside RunInReadTransaction: the reads after it see it
        OpenForWrite(state);
    }
    TConnection& conn = state.Conn;
    sqlite3* db = conn.Db.get();
    const int depth = state.Depth;
    const bool outer = depth == 0;
    // Nested work gets a savepoint, so its failure undoes only its own part of the transaction.
    conn.Run(outer ? sqlBeginImmediate : sqlSavepoint);
    const int changesBefore = sqlite3_total_changes(db);
    ++state.Depth;
    try {
        auto finish = [&] {
            // Readers compare the counter to learn whether anything changed: it counts every
            // transaction that changed a row, and only those.
            if (outer && sqlite3_total_changes(db) != changesBefore)
                conn.Run(sqlCountChange);
            --state.Depth;
            conn.Run(outer ? sqlCommit : sqlRelease);
            if (outer)
                conn.ForgetKeyIds(); // keys may be gone, and their ids given to new ones
        };
        if constexpr (std::is_void_v<decltype(body(conn))>) {
            body(conn);
            finish();
        } else {
            auto result = body(conn);
            finish();
            return result;
        }
    } catch (...) {
        state.Depth = depth;
        if (outer) {
            ExecQuietly(db, "ROLLBACK");
            conn.ForgetKeyIds();
        } else {
            ExecQuietly(db, "ROLLBACK TO nested");
            ExecQuietly(db, "RELEASE nested");
        }
        throw;
    }
}

bool TSqliteRegistry::KeyExists(THive hive, const std::string& path) {
    if (SplitKeyPath(path).empty())
        return true; // every hive has its root key, even before its file exists
    return Read(hive, false, [&](TConnection& conn) { return FindKey(conn, path).has_value(); });
}

void TSqliteRegistry::CreateKey(THive hive, const std::string& path) {
    THiveState& state = State(hive);
    std::lock_guard lock(state.Mutex);
    // Opening a key that exists is a read: no write lock that other processes would wait for. A hive
    // that may only be read still refuses, as the registry refuses creating access to a key that the
    // caller may only read.
    const bool exists = Read(hive, false, [&](TConnection& conn) { return FindKey(conn, path).has_value(); });
    if (exists && !state.ReadOnly)
        return;
    Write(hive, [&](TConnection& conn) { EnsureKey(conn, path); });
}

bool TSqliteRegistry::DeleteKey(THive hive, const std::string& path) {
    if (SplitKeyPath(path).empty())
        throw ERegistryError("the root key of a hive cannot be deleted");
    if (!KeyExists(hive, path))
        return false; // also keeps a missing hive file from being created
    return Write(hive, [&](TConnection& conn) {
        const auto id = FindKey(conn, path);
        if (id)
            DeleteSubtree(conn, *id);
        return id.has_value();
    });
}

std::optional<TRegValue> TSqliteRegistry::GetValue(THive hive, const std::string& path,
                                                   const std::string& name) {
    return Read(hive, std::optional<TRegValue>(), [&](TConnection& conn) -> std::optional<TRegValue> {
        const auto id = FindKey(conn, path);
        if (!id)
            return std::nullopt;
        sqlite::TStatementUse query(conn.Get(sqlGetValue));
        query->Bind(1, *id).Bind(2, name);
        if (!query->Step())
            return std::nullopt;
        return TRegValue{static_cast<TRegType>(query->Int(0)), query->Blob(1)};
    });
}

void TSqliteRegistry::SetValue(THive hive, const std::string& path, const std::string& name,
                               const TRegValue& value) {
    Write(hive, [&](TConnection& conn) {
        const auto id = FindKey(conn, path);
        if (!id)
            throw ERegistryError("registry key not found: " + path);
        // An update keeps the value's place in the enumeration and the case of its name.
        {
            sqlite::TStatementUse update(conn.Get(sqlUpdateValue));
            update->Bind(1, *id)
                .Bind(2, name)
                .Bind(3, static_cast<std::int64_t>(value.Type))
                .Bind(4, value.Data)
                .Run();
        }
        if (sqlite3_changes(conn.Db.get()) > 0)
            return;
        sqlite::TStatementUse insert(conn.Get(sqlInsertValue));
        insert->Bind(1, *id)
            .Bind(2, name)
            .Bind(3, static_cast<std::int64_t>(value.Type))
            .Bind(4, value.Data)
            .Run();
    });
}

bool TSqliteRegistry::DeleteValue(THive hive, const std::string& path, const std::string& name) {
    if (!GetValue(hive, path, name))
        return false; // also keeps a missing hive file from being created
    return Write(hive, [&](TConnection& conn) {
        const auto id = FindKey(conn, path);
        if (!id)
            return false;
        sqlite::TStatementUse remove(conn.Get(sqlDeleteValue));
        remove->Bind(1, *id).Bind(2, name).Run();
        return sqlite3_changes(conn.Db.get()) > 0;
    });
}

std::vector<std::string> TSqliteRegistry::EnumSubKeys(THive hive, const std::string& path) {
    return Read(hive, std::vector<std::string>(), [&](TConnection& conn) {
        std::vector<std::string> names;
        const auto id = FindKey(conn, path);
        if (!id)
            return names;
        sqlite::TStatementUse query(conn.Get(sqlSubKeys));
        query->Bind(1, *id);
        while (query->Step())
            names.push_back(query->Text(0));
        return names;
    });
}

std::vector<std::pair<std::string, TRegValue>> TSqliteRegistry::EnumValues(THive hive,
                                                                           const std::string& path) {
    using TValues = std::vector<std::pair<std::string, TRegValue>>;
    return Read(hive, TValues(), [&](TConnection& conn) {
        TValues values;
        const auto id = FindKey(conn, path);
        if (!id)
            return values;
        sqlite::TStatementUse query(conn.Get(sqlValues));
        query->Bind(1, *id);
        while (query->Step())
            values.emplace_back(query->Text(0),
                                TRegValue{static_cast<TRegType>(query->Int(1)), query->Blob(2)});
        return values;
    });
}

void TSqliteRegistry::RunInTransaction(THive hive, const std::function<void()>& fn) {
    Write(hive, [&](TConnection&) { fn(); });
}

void TSqliteRegistry::RunInReadTransaction(const std::function<void()>& fn) {
    std::scoped_lock lock(FHives[0]->Mutex, FHives[1]->Mutex, FHives[2]->Mutex, FHives[3]->Mutex);
    ++FReadBatch;
    const auto end = [this] {
        if (--FReadBatch > 0)
            return;
        for (const auto& state : FHives)
            EndSnapshot(*state);
    };
    try {
        fn();
    } catch (...) {
        end();
        throw;
    }
    end();
}

std::optional<std::int64_t> TSqliteRegistry::ChangeStamp(THive hive) {
    // A hive without data is an empty one, whether its file is missing or has no tables yet.
    return Read(hive, std::optional<std::int64_t>(0), [](TConnection& conn) -> std::optional<std::int64_t> {
        if (!conn.MetaSeen) {
            // Files written before hives counted their changes have no counter until their next write.
            sqlite::TStatementUse query(conn.Get(sqlHasMeta));
            conn.MetaSeen = query->Step();
            if (!conn.MetaSeen)
                return std::nullopt;
        }
        sqlite::TStatementUse query(conn.Get(sqlStamp));
        if (!query->Step())
            return std::nullopt;
        return query->Int(0);
    });
}

} // namespace cv
