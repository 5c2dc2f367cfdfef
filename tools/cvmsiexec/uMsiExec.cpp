#include "uMsiExec.h"

#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "uExtract.h"
#include "uInstallLog.h"
#include "uMsiCommand.h"
#include "uMsiPackage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace cv {
namespace {

namespace fs = std::filesystem;

// A failure that ends the run with its own exit code.
class EInstallError : public std::runtime_error {
public:
    EInstallError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    int Code;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

fs::path ProgramsRoot(THive hive) {
    if (hive == THive::LocalMachine) {
        const char* machine = std::getenv("CALVARIN_MACHINE_DIR");
        return fs::path(machine && *machine ? machine : "/var/lib/calvarin") / "Programs";
    }
    return fs::path(TLinuxSystem().LocalAppDataFolder()) / "Calvarin" / "Programs";
}

// A product name as one folder name: separators and control characters become "_", and the names
// "." and ".." are not taken literally.
std::string FolderName(const std::string& productName) {
    std::string name = productName;
    for (char& c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

// The Windows Installer's order of product versions: the first three numeric fields count.
int CompareMsiVersions(const std::string& a, const std::string& b) {
    const auto fields = [](const std::string& text) {
        std::vector<unsigned long> parts;
        std::size_t start = 0;
        while (parts.size() < 3) {
            const std::size_t dot = text.find('.', start);
            parts.push_back(std::strtoul(text.substr(start, dot - start).c_str(), nullptr, 10));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        parts.resize(3, 0);
        return parts;
    };
    const auto left = fields(a), right = fields(b);
    return left < right ? -1 : left > right ? 1 : 0;
}

// A package allows downgrades when it removes related versions without an upper end: an Upgrade
// row for its upgrade code that is not detection-only and has no VersionMax.
bool AllowsDowngrades(const TMsiPackage& package, const std::string& upgradeCode) {
    const auto& rows = package.UpgradeRows();
    return std::any_of(rows.begin(), rows.end(), [&](const TUpgradeRow& row) {
        return Lower(row.UpgradeCode) == Lower(upgradeCode) && !(row.Attributes & TUpgradeRow::OnlyDetect) &&
               row.VersionMax.empty();
    });
}

bool IsInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    const fs::path relative =
        fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(root, ec));
    return !ec && !relative.empty() && *relative.begin() != "." && *relative.begin() != "..";
}

// One installation at a time per programs folder: an exclusive lock on a file in it, released when
// the process ends.
class TInstallLock {
public:
    explicit TInstallLock(const fs::path& root) {
        fs::create_directories(root);
        const fs::path path = root / ".cvmsiexec.lock";
        FFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (FFile < 0)
            throw std::runtime_error("Cannot open " + path.string() + ": " +
                                     std::generic_category().message(errno));
        if (flock(FFile, LOCK_EX | LOCK_NB) != 0) {
            close(FFile);
            throw EInstallError(ExitAlreadyRunning, "Another installation is already in progress");
        }
    }
    ~TInstallLock() { close(FFile); }
    TInstallLock(const TInstallLock&) = delete;
    TInstallLock& operator=(const TInstallLock&) = delete;

private:
    int FFile = -1;
};

std::string QuotedIfNeeded(const std::string& arg) {
    return arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
}

// Opens the package as the installer does: 1619 when the file cannot be read, 1620 when it is no
// package.
TMsiPackage OpenPackage(const std::string& path, TInstallLog& log) {
    log.Line("Opening package: " + path);
    std::error_code ec;
    if (!fs::exists(path, ec))
        throw EInstallError(ExitPackageOpenFailed, "The package does not exist: " + path);
    if (!fs::is_regular_file(path, ec))
        throw EInstallError(ExitPackageOpenFailed, "The package is not a file: " + path);
    if (!std::ifstream(path, std::ios::binary))
        throw EInstallError(ExitPackageOpenFailed, "The package cannot be read: " + path + ": " +
                                                       std::generic_category().message(errno));
    try {
        return TMsiPackage(path);
    } catch (const EInvalidPackage& e) {
        throw EInstallError(ExitPackageInvalid,
                            "Not a valid Windows Installer package: " + path + ": " + e.what());
    }
}

std::string RequiredProperty(const TMsiPackage& package, const std::string& name, TInstallLog& log) {
    const std::optional<std::string> value = package.Property(name);
    if (!value || value->empty())
        throw EInstallError(ExitPackageInvalid, "The package has no " + name);
    log.Line("Property(S): " + name + " = " + *value);
    return *value;
}

class TMsiExec {
public:
    TMsiExec(const TMsiCommand& command, TInstallLog& log)
        : FCommand(command), FLog(log), FInstaller(FRegistry) {}

    int Install();
    int Uninstall();

private:
    THive RequestedHive() const {
        return FCommand.PropertyValue("ALLUSERS") == "1" ? THive::LocalMachine : THive::CurrentUser;
    }
    void RemoveFiles(THive hive, const TInstalledProduct& product);

    const TMsiCommand& FCommand;
    TInstallLog& FLog;
    TSqliteRegistry FRegistry;
    TRegistryInstaller FInstaller;
};

void TMsiExec::RemoveFiles(THive hive, const TInstalledProduct& product) {
    if (product.InstallLocation.empty())
        return;
    // The location comes from the records: only a folder of ours is ever deleted.
    if (!IsInside(product.InstallLocation, ProgramsRoot(hive))) {
        FLog.Line("Leaving files outside the programs folder alone: " + product.InstallLocation);
        return;
    }
    std::error_code ec;
    fs::remove_all(product.InstallLocation, ec);
    if (ec)
        throw std::runtime_error("Cannot remove " + product.InstallLocation + ": " + ec.message());
    FLog.Line("Removed files: " + product.InstallLocation);
}

int TMsiExec::Install() {
    const std::string path = fs::absolute(FCommand.Target).string();
    const TMsiPackage package = OpenPackage(path, FLog);
    const std::string productCode = RequiredProperty(package, "ProductCode", FLog);
    const std::string version = RequiredProperty(package, "ProductVersion", FLog);
    const std::string productName = RequiredProperty(package, "ProductName", FLog);
    const std::string upgradeCode = package.Property("UpgradeCode").value_or("");
    const std::string manufacturer = package.Property("Manufacturer").value_or("");
    FLog.Line("Property(S): UpgradeCode = " + upgradeCode);
    FLog.Line("Property(S): Manufacturer = " + manufacturer);
    if (!IsGuidText(productCode) || (!upgradeCode.empty() && !IsGuidText(upgradeCode)))
        throw EInstallError(ExitPackageInvalid, "The package's ProductCode or UpgradeCode is no GUID");
    for (const auto& [name, value] : FCommand.Properties)
        FLog.Line("Property(C): " + name + " = " + value);

    const THive hive = RequestedHive();
    const TInstallLock lock(ProgramsRoot(hive));
    FLog.Line(hive == THive::LocalMachine ? "Installing for all users" : "Installing for the current user");

    // The same product code again: a repair of the same version, else another version is installed.
    const std::optional<TInstalledProduct> same = FInstaller.ReadProduct(hive, productCode);
    if (same && same->VersionString != version)
        throw EInstallError(ExitProductVersion, "Another version of this product is already installed: " +
                                                    same->ProductName + " " + same->VersionString);
    // Products of the same upgrade code go (a major upgrade), unless one is as new or newer.
    std::vector<TInstalledProduct> related;
    if (!upgradeCode.empty()) {
        const bool downgrades = AllowsDowngrades(package, upgradeCode);
        for (const std::string& code : FInstaller.RelatedProducts(hive, upgradeCode)) {
            if (Lower(code) == Lower(productCode))
                continue;
            const std::optional<TInstalledProduct> product = FInstaller.ReadProduct(hive, code);
            if (!product)
                continue;
            FLog.Line("Found related product: " + product->ProductName + " " + product->VersionString + " " +
                      code);
            if (CompareMsiVersions(product->VersionString, version) >= 0 && !downgrades)
                throw EInstallError(ExitProductVersion,
                                    "A version of this product as new or newer is already "
                                    "installed: " +
                                        product->ProductName + " " + product->VersionString);
            related.push_back(*product);
        }
    }

    // Unpack into a folder beside the target first, so that a broken package leaves what is
    // installed untouched.
    const fs::path root = ProgramsRoot(hive);
    const fs::path target = root / FolderName(productName);
    fs::create_directories(root);
    const std::vector<fs::path> files = ListPackageFiles(path);
    const fs::path staging = root / (".cvmsiexec-" + Lower(productCode.substr(1, 36)));
    fs::remove_all(staging);
    fs::create_directories(staging);
    struct TStagingCleanup {
        fs::path Folder;
        ~TStagingCleanup() {
            std::error_code ec;
            fs::remove_all(Folder, ec);
        }
    } cleanup{staging};
    FLog.Line("Extracting " + std::to_string(files.size()) + " file(s)");
    ExtractPackageFiles(path, staging);

    for (const TInstalledProduct& product : related) {
        FLog.Line("Removing related product: " + product.ProductName + " " + product.VersionString);
        RemoveFiles(hive, product);
    }
    if (same)
        RemoveFiles(hive, *same);

    // The folders that every file shares are the package's own install folder: its content is what
    // lands in the product's folder.
    std::vector<fs::path> common;
    if (!files.empty()) {
        common.assign(files.front().begin(), files.front().end());
        common.pop_back();
        for (const fs::path& file : files) {
            std::vector<fs::path> parts(file.begin(), file.end());
            parts.pop_back();
            std::size_t shared = 0;
            while (shared < common.size() && shared < parts.size() && common[shared] == parts[shared])
                ++shared;
            common.resize(shared);
        }
    }
    fs::create_directories(target);
    for (const fs::path& file : files) {
        fs::path destination = target;
        std::size_t index = 0;
        for (const fs::path& part : file) {
            if (index++ >= common.size())
                destination /= part;
        }
        fs::create_directories(destination.parent_path());
        fs::rename(staging / file, destination);
        FLog.Line("Installed file: " + destination.string());
    }

    TInstalledProduct record;
    record.ProductCode = productCode;
    record.UpgradeCode = upgradeCode;
    record.VersionString = version;
    record.ProductName = productName;
    record.InstallLocation = target.string() + "/";
    record.InstallDate = LocalTimeText(true);
    FRegistry.RunInTransaction(hive, [&] {
        for (const TInstalledProduct& product : related)
            FInstaller.ForgetProduct(hive, product.ProductCode);
        FInstaller.RecordProduct(hive, record);
    });
    FLog.Line("Product: " + productName + " " + version + " -- Installation completed successfully.");
    return ExitSuccess;
}

int TMsiExec::Uninstall() {
    std::string productCode = FCommand.Target;
    if (!IsGuidText(productCode)) {
        const TMsiPackage package = OpenPackage(fs::absolute(FCommand.Target).string(), FLog);
        productCode = RequiredProperty(package, "ProductCode", FLog);
        if (!IsGuidText(productCode))
            throw EInstallError(ExitPackageInvalid, "The package's ProductCode is no GUID");
    }
    std::optional<THive> hive;
    if (FCommand.PropertyValue("ALLUSERS") == "1") {
        if (FInstaller.ReadProduct(THive::LocalMachine, productCode))
            hive = THive::LocalMachine;
    } else {
        hive = FInstaller.FindProduct(productCode);
    }
    if (!hive)
        throw EInstallError(ExitUnknownProduct, "This product is not installed: " + productCode);
    const TInstallLock lock(ProgramsRoot(*hive));
    const TInstalledProduct product = *FInstaller.ReadProduct(*hive, productCode);
    RemoveFiles(*hive, product);
    FInstaller.ForgetProduct(*hive, productCode);
    FLog.Line("Product: " + product.ProductName + " " + product.VersionString +
              " -- Removal completed successfully.");
    return ExitSuccess;
}

const char* const Usage = "Usage: cvmsiexec /i PACKAGE [/qn] [/l*vx+ LOGFILE] [PROPERTY=value ...]\n"
                          "       cvmsiexec /x PRODUCTCODE|PACKAGE [/qn] [/l*vx+ LOGFILE]\n";

} // namespace

int RunMsiExec(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<TMsiCommand> command = ParseMsiCommand(args, error);
    if (!command) {
        std::cerr << "cvmsiexec: " << error << "\n"
                  << Usage << "Exit code: " << ExitInvalidCommandLine << "\n";
        return ExitInvalidCommandLine;
    }
    TInstallLog log;
    if (!command->LogFile.empty() && !log.Open(command->LogFile, command->AppendLog)) {
        std::cerr << "cvmsiexec: cannot write the log file " << command->LogFile
                  << "\nExit code: " << ExitLogFailure << "\n";
        return ExitLogFailure;
    }
    std::string commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? "" : " ") + QuotedIfNeeded(arg);
    log.Started(commandLine);
    int code;
    try {
        TMsiExec msiexec(*command, log);
        code = command->Action == TMsiCommand::TAction::Install ? msiexec.Install() : msiexec.Uninstall();
    } catch (const EInstallError& e) {
        code = e.Code;
        log.Line(std::string("Error: ") + e.what());
        std::cerr << "cvmsiexec: " << e.what() << "\n";
    } catch (const std::exception& e) {
        code = ExitInstallFailure;
        log.Line(std::string("Error: ") + e.what());
        std::cerr << "cvmsiexec: " << e.what() << "\n";
    }
    log.Stopped(code);
    if (code != ExitSuccess)
        std::cerr << "Exit code: " << code << "\n";
    return code;
}

} // namespace cv
