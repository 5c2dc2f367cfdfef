/*
 * Implements the SQLite wrappers. Open and Exec work on connections. A TStatement is prepared once
 * and then cycles through binding, stepping over rows, reading columns and resetting. Every
 * failing call throws ERegistryError through Fail, with the connection's current SQLite message.
 */
#include "platform/linux/uSqlite.h"

#include "platform/IRegistry.h"

namespace cv::sqlite {

TDb Open(const std::string& path, int flags, std::string* error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // The handle is owned before rc is checked because sqlite3_open_v2 usually returns one even on
    // failure; it must still be closed, and it holds the error text read below.
    TDb db(raw);
    if (rc != SQLITE_OK) {
        if (error)
            *error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        return nullptr;
    }
    // From here on, the connection's calls return extended result codes rather than only the
    // primary ones.
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, sql);
}

void Fail(sqlite3* db, const std::string& what) {
    throw ERegistryError(what + ": " + sqlite3_errmsg(db));
}

TStatement::TStatement(sqlite3* db, const char* sql, unsigned prepareFlags) : FDb(db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, prepareFlags, &raw, nullptr) != SQLITE_OK)
        Fail(db, "registry query failed");
    FStmt.reset(raw);
}

TStatement& TStatement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(FStmt.get(), index, value) != SQLITE_OK)
        Fail(FDb, "registry query failed");
    return *this;
}

TStatement& TStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need not outlive the call.
    if (sqlite3_bind_text(FStmt.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        Fail(FDb, "registry query failed");
    return *this;
}

TStatement& TStatement::Bind(int index, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob must stay a blob: binding a null pointer would store NULL.
    const int rc = bytes.empty() ? sqlite3_bind_zeroblob(FStmt.get(), index, 0)
                                 : sqlite3_bind_blob(FStmt.get(), index, bytes.data(),
                                                     static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(FDb, "registry query failed");
    return *this;
}

bool TStatement::Step() {
    const int rc = sqlite3_step(FStmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any code other than ROW or DONE throws; Fail is [[noreturn]], so control never falls off the
    // end.
    Fail(FDb, "registry query failed");
}

void TStatement::Run() {
    while (Step()) {
    }
}

std::int64_t TStatement::Int(int column) const {
    return sqlite3_column_int64(FStmt.get(), column);
}

std::string TStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(FStmt.get(), column);
    const int size = sqlite3_column_bytes(FStmt.get(), column);
    // A NULL column gives a null pointer and so an empty string. The text is fetched before its
    // size, so the byte count matches the converted text.
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

std::vector<std::uint8_t> TStatement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt.get(), column));
    const int size = sqlite3_column_bytes(FStmt.get(), column);
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

void TStatement::Reset() {
    // The error of a failed step was reported by Step already; reset repeats it and is ignored here.
    sqlite3_reset(FStmt.get());
    sqlite3_clear_bindings(FStmt.get());
}

} // namespace cv::sqlite
