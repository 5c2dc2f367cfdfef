#include "uMsiPackage.h"

#include <libmsi.h>

#include <memory>

namespace cv {
namespace {

struct TGObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using TGObject = std::unique_ptr<T, TGObjectUnref>;

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

std::string TakeString(gchar* text) {
    if (!text)
        return {};
    std::string result = text;
    g_free(text);
    return result;
}

std::string FieldText(const LibmsiRecord* record, guint field) {
    return libmsi_record_is_null(record, field) ? std::string()
                                                : TakeString(libmsi_record_get_string(record, field));
}

// Runs a query and hands each row to onRow. False when the query cannot run (a missing table).
template <class F> bool ForEachRow(LibmsiDatabase* database, const char* sql, F&& onRow) {
    GError* rawError = nullptr;
    TGObject<LibmsiQuery> query(libmsi_query_new(database, sql, &rawError));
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
    if (!database)
        throw EInvalidPackage(error && error->message ? error->message : "not a Windows Installer package");
    const bool hasProperties =
        ForEachRow(database.get(), "SELECT `Property`, `Value` FROM `Property`",
                   [&](LibmsiRecord* record) { FProperties[FieldText(record, 1)] = FieldText(record, 2); });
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
                   row.Attributes = libmsi_record_is_null(record, 4) ? 0 : libmsi_record_get_int(record, 4);
                   FUpgradeRows.push_back(std::move(row));
               });
}

std::optional<std::string> TMsiPackage::Property(const std::string& name) const {
    const auto it = FProperties.find(name);
    if (it == FProperties.end())
        return std::nullopt;
    return it->second;
}

} // namespace cv
