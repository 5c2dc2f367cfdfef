// A Windows Installer package read with libmsi: its Property and Upgrade tables.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv {

// The file is no Windows Installer database.
class EInvalidPackage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the Upgrade table: which related versions the package looks for.
struct TUpgradeRow {
    std::string UpgradeCode;
    std::string VersionMin; // empty: no lower end
    std::string VersionMax; // empty: no upper end
    int Attributes = 0;

    static constexpr int OnlyDetect = 2;
};

class TMsiPackage {
public:
    // Reads the tables; EInvalidPackage when the file cannot be read as a package.
    explicit TMsiPackage(const std::string& path);

    std::optional<std::string> Property(const std::string& name) const;
    const std::vector<TUpgradeRow>& UpgradeRows() const { return FUpgradeRows; }

    // The tables as bytes, for handing them from one process to another; FromBytes throws
    // EInvalidPackage for bytes that ToBytes did not make.
    std::string ToBytes() const;
    static TMsiPackage FromBytes(const std::string& bytes);

private:
    TMsiPackage() = default;

    std::map<std::string, std::string> FProperties;
    std::vector<TUpgradeRow> FUpgradeRows;
};

// Reads the package's tables in a child process, where a crash or a hang of libmsi cannot take the
// installer down. What the child writes to standard error (libmsi's, libgsf's and GLib's warnings, a
// sanitizer's report) reaches onDiagnostic line by line. Throws EInvalidPackage when the file is no
// package, and when the child crashes or is still reading after timeLimit.
TMsiPackage ReadPackageInChild(const std::string& path,
                               const std::function<void(const std::string&)>& onDiagnostic,
                               std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

} // namespace cv
