// Thin RAII wrappers around the SQLite C API for the registry hives. Every failure becomes an
// ERegistryError carrying SQLite's message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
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
    TStatement(sqlite3* db, const char* sql);

    TStatement& Bind(int index, std::int64_t value);
    TStatement& Bind(int index, const std::string& text);
    TStatement& Bind(int index, const std::vector<std::uint8_t>& bytes);

    // True while a row is available; false when the statement is done.
    bool Step();
    // Steps to the end, for statements that return no rows.
    void Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    struct TFinalizer {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    sqlite3* FDb;
    std::unique_ptr<sqlite3_stmt, TFinalizer> FStmt;
};

} // namespace cv::sqlite
