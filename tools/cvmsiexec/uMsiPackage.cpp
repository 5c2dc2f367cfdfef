/*
 * Reads a package's Property and Upgrade tables through libmsi into a TMsiPackage, and carries
 * those tables from one process to another. ForEachRow runs one query and hands each row to a
 * lambda, which is how the constructor fills FProperties and FUpgradeRows. ToBytes writes each
 * property as 'P' plus two length-prefixed fields and each upgrade row as 'U' plus four, and
 * FromBytes walks the same layout back. ReadPackageInChild builds the package and its bytes in a
 * child through RunInChild, then rebuilds the package in the parent with FromBytes.
 */
#include "uMsiPackage.h"

#include "uChildProcess.h"

#include <libmsi.h>

#include <memory>

namespace cv {
namespace {

// Releases libmsi objects through g_object_unref when a TGObject leaves scope, so queries, records
// and the database are freed on every return and throw.
struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

// Owns a g_malloc'd string: copies it and frees it. A null pointer gives an empty string.
std::string TakeString(gchar* text) {
    if (!text)
        return {};
    std::string result = text;
    g_free(text);
    return result;
}

// A NULL field reads as an empty string, the same as an empty field.
std::string FieldText(const LibmsiRecord* record, guint field) {
    return libmsi_record_is_null(record, field) ? std::string()
                                                : TakeString(libmsi_record_get_string(record, field));
}

// Runs a query and hands each row to onRow. False when the query cannot run (a missing table).
template <class F> bool ForEachRow(LibmsiDatabase* database, const char* sql, F&& onRow) {
    GError* rawError = nullptr;
    TGObject<LibmsiQuery> query(libmsi_query_new(database, sql, &rawError));
    // Each later reset frees the error held before, so at most one GError is alive at a time.
    TGError error(rawError);
    if (!query)
        return false;
    rawError = nullptr;
    const bool executed = libmsi_query_execute(query.get(), nullptr, &rawError);
    error.reset(rawError);
    if (!executed)
        return false;
    for (;;) {
        rawError = nullptr;
        TGObject<LibmsiRecord> record(libmsi_query_fetch(query.get(), &rawError));
        error.reset(rawError);
        // A null record ends the loop. The result is still true, because only a failed query or
        // execute counts as a missing table.
        if (!record)
            break;
        onRow(record.get());
    }
    libmsi_query_close(query.get(), nullptr);
    return true;
}

} // namespace

TMsiPackage::TMsiPackage(const std::string& path) {
    GError* rawError = nullptr;
    TGObject<LibmsiDatabase> database(
        libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &rawError));
    TGError error(rawError);
    // Uses libmsi's message when it gave one.
    if (!database)
        throw EInvalidPackage(error && error->message ? error->message : "not a Windows Installer package");
    const bool hasProperties =
        ForEachRow(database.get(), "SELECT `Property`, `Value` FROM `Property`",
                   [&](LibmsiRecord* record) { FProperties[FieldText(record, 1)] = FieldText(record, 2); });
    // The Property table is required; the Upgrade table below is not.
    if (!hasProperties)
        throw EInvalidPackage("the package has no Property table");
    // A package without an Upgrade table simply looks for no related versions.
    ForEachRow(database.get(),
               "SELECT `UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes` FROM `Upgrade`",
               [&](LibmsiRecord* record) {
                   TUpgradeRow row;
                   row.UpgradeCode = FieldText(record, 1);
                   row.VersionMin = FieldText(record, 2);
                   row.VersionMax = FieldText(record, 3);
                   // A NULL Attributes counts as 0, so the OnlyDetect bit is clear.
                   row.Attributes = libmsi_record_is_null(record, 4) ? 0 : libmsi_record_get_int(record, 4);
                   FUpgradeRows.push_back(std::move(row));
               });
}

namespace {

// Each field as its length, a colon and its bytes.
void PutField(std::string& out, const std::string& field) {
    // "ab" becomes "2:ab". The length prefix lets names and values hold colons and any other byte.
    out += std::to_string(field.size()) + ":" + field;
}

std::string TakeField(const std::string& bytes, std::size_t& at) {
    const std::size_t colon = bytes.find(':', at);
    // Needs one to nine digits before the colon, so size stays below 10^9 and cannot overflow.
    // Example: "2:ab" with at 0 finds the colon at 1 and size 2, moves at to 4 and returns "ab".
    if (colon == std::string::npos || colon == at || colon - at > 9)
        throw EInvalidPackage("the package's tables arrived damaged");
    std::size_t size = 0;
    for (std::size_t i = at; i < colon; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            throw EInvalidPackage("the package's tables arrived damaged");
        size = size * 10 + static_cast<std::size_t>(bytes[i] - '0');
    }
    // colon is inside bytes here, so the subtraction cannot wrap. The size must fit in what
    // follows the colon.
    if (size > bytes.size() - colon - 1)
        throw EInvalidPackage("the package's tables arrived damaged");
    at = colon + 1 + size;
    return bytes.substr(colon + 1, size);
}

} // namespace

std::string TMsiPackage::ToBytes() const {
    std::string out;
    // The map keeps properties sorted by name, so the same tables always give the same bytes.
    for (const auto& [name, value] : FProperties) {
        out += 'P';
        PutField(out, name);
        PutField(out, value);
    }
    for (const TUpgradeRow& row : FUpgradeRows) {
        out += 'U';
        PutField(out, row.UpgradeCode);
        PutField(out, row.VersionMin);
        PutField(out, row.VersionMax);
        PutField(out, std::to_string(row.Attributes));
    }
    return out;
}

TMsiPackage TMsiPackage::FromBytes(const std::string& bytes) {
    TMsiPackage package;
    // Empty bytes give a package with no properties and no rows. Each record starts with its kind
    // letter.
    for (std::size_t at = 0; at < bytes.size();) {
        const char kind = bytes[at++];
        if (kind == 'P') {
            // A repeated name keeps its last value.
            std::string name = TakeField(bytes, at);
            package.FProperties[name] = TakeField(bytes, at);
        } else if (kind == 'U') {
            TUpgradeRow row;
            row.UpgradeCode = TakeField(bytes, at);
            row.VersionMin = TakeField(bytes, at);
            row.VersionMax = TakeField(bytes, at);
            const std::string attributes = TakeField(bytes, at);
            try {
                // A non-number or an out-of-range number makes stoi throw, and that becomes
                // EInvalidPackage.
                row.Attributes = std::stoi(attributes);
            } catch (const std::exception&) {
                throw EInvalidPackage("the package's tables arrived damaged");
            }
            package.FUpgradeRows.push_back(std::move(row));
        } else {
            throw EInvalidPackage("the package's tables arrived damaged");
        }
    }
    return package;
}

std::optional<std::string> TMsiPackage::Property(const std::string& name) const {
    const auto it = FProperties.find(name);
    if (it == FProperties.end())
        return std::nullopt;
    return it->second;
}

TMsiPackage ReadPackageInChild(const std::string& path,
                               const std::function<void(const std::string&)>& onDiagnostic,
                               std::chrono::milliseconds timeLimit) {
    const TChildOutcome outcome = RunInChild(
        [&] {
            try {
                // The first byte tags the answer: 'T' before the table bytes, 'E' before the error
                // text. This lets the parent tell an unreadable package from a successful read.
                return "T" + TMsiPackage(path).ToBytes();
            } catch (const std::exception& e) {
                return std::string("E") + e.what();
            }
        },
        onDiagnostic, timeLimit);
    // A non-empty Failure from RunInChild means no usable answer came back, and its text goes into
    // the exception.
    if (const std::string failure = outcome.Failure(); !failure.empty())
        throw EInvalidPackage("reading it failed: " + failure);
    // Output that is empty or lacks either tag means the child ended without answering.
    if (outcome.Output.empty() || (outcome.Output[0] != 'T' && outcome.Output[0] != 'E'))
        throw EInvalidPackage("reading it gave no answer");
    if (outcome.Output[0] == 'E')
        throw EInvalidPackage(outcome.Output.substr(1));
    return TMsiPackage::FromBytes(outcome.Output.substr(1));
}

} // namespace cv
