// A Windows Installer package read with libmsi: its Property and Upgrade tables.
#pragma once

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

private:
    std::map<std::string, std::string> FProperties;
    std::vector<TUpgradeRow> FUpgradeRows;
};

} // namespace cv
