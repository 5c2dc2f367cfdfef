// Thin RAII wrappers around the SQLite C API for the registry hives. Every failure becomes an
// ERegistryError carrying SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cv::sqlite {

struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// Opens a database file with the given SQLITE_OPEN_* flags; nothing when SQLite refuses. The error
// text goes to *error when given.
TDb Open(const std::string& path, int flags, std::string* error = nullptr);

// Runs statements that return no rows.
void Exec(sqlite3* db, const char* sql);

[[noreturn]] void Fail(sqlite3* db, const std::string& what);

class TStatement {
public:
    // prepareFlags are SQLITE_PREPARE_* flags: SQLITE_PREPARE_PERSISTENT for a statement that is kept
    // and used again and again.
    TStatement(sqlite3* db, const char* sql, unsigned prepareFlags = 0);

    TStatement& Bind(int index, std::int64_t value);
    TStatement& Bind(int index, std::string_view text);
    TStatement& Bind(int index, const std::vector<std::uint8_t>& bytes);

    // True while a row is available; false when the statement is done.
    bool Step();
    // Steps to the end, for statements that return no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

    // Back to the start for the next use, with no values bound. A statement left stepped would keep
    // its read open on the connection.
    void Reset();

private:
    struct TFinalizer {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    sqlite3* FDb;
    std::unique_ptr<sqlite3_stmt, TFinalizer> FStmt;
};

// One use of a kept statement: it is reset when the use ends, also when the use throws.
class TStatementUse {
public:
    explicit TStatementUse(TStatement& statement) : FStatement(statement) {}
    ~TStatementUse() { FStatement.Reset(); }
    TStatementUse(const TStatementUse&) = delete;
    TStatementUse& operator=(const TStatementUse&) = delete;

    TStatement* operator->() const { return &FStatement; }
    TStatement& operator*() const { return FStatement; }

private:
    TStatement& FStatement;
};

} // namespace cv::sqlite
