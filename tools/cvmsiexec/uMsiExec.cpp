/*
 * Carries out /i and /x against the product records of one hive and holds RunMsiExec, the entry
 * point behind main. RunMsiExec parses the command, opens the log, routes GLib's messages into it,
 * and maps exceptions to exit codes: EInstallError carries its own code, any other std::exception
 * becomes 1603. Install reads the package, takes the lock of the programs folder, checks the
 * installed versions, and extracts into a staging folder. Then, inside one TFileTransaction, it
 * removes the replaced products' files, places the new ones and records the product; Uninstall
 * does the removal part alone. Finish commits the file changes only when the record update
 * succeeded.
 */
#include "uMsiExec.h"

#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "uExtract.h"
#include "uFileTransaction.h"
#include "uInstallLog.h"
#include "uMsiCommand.h"
#include "uMsiPackage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <iostream>
#include <optional>
#include <set>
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
        // An empty CALVARIN_MACHINE_DIR counts as unset and falls back to /var/lib/calvarin.
        const char* machine = std::getenv("CALVARIN_MACHINE_DIR");
        return fs::path(machine && *machine ? machine : "/var/lib/calvarin") / "Programs";
    }
    return fs::path(TLinuxSystem().LocalAppDataFolder()) / "Calvarin" / "Programs";
}

// A product name as one folder name: separators and control characters become "_", and the names
// "." and ".." are not taken literally.
std::string FolderName(const std::string& productName) {
    // Examples: "A/B" becomes "A_B", ".." becomes "_..", and "" becomes "_".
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
    // Vectors compare field by field, from the first field on.
    return left < right ? -1 : left > right ? 1 : 0;
}

// A package allows downgrades when it removes related versions without an upper end: an Upgrade
// row for its upgrade code that is not detection-only and has no VersionMax.
bool AllowsDowngrades(const TMsiPackage& package, const std::string& upgradeCode) {
    const auto& rows = package.UpgradeRows();
    return std::any_of(rows.begin(), rows.end(), [&](const TUpgradeRow& row) {
        // Upgrade codes are compared without regard to case, because the same code may be written
        // in either case.
        return Lower(row.UpgradeCode) == Lower(upgradeCode) && !(row.Attributes & TUpgradeRow::OnlyDetect) &&
               row.VersionMax.empty();
    });
}

bool IsInside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    // Both paths are resolved first, so links and ".." cannot make an outside folder look inside.
    // The root itself gives "." and is refused, as is anything beyond it.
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
        // The lock lives on this descriptor, and O_CLOEXEC keeps it out of child programs, so
        // closing it here or at process end releases the lock.
        FFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (FFile < 0)
            throw std::runtime_error("Cannot open " + path.string() + ": " +
                                     std::generic_category().message(errno));
        // LOCK_NB makes a second run fail at once with 1618 instead of waiting.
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
    // Used only for the log's command line; quotes inside an argument are not escaped.
    return arg.find_first_of(" \t") == std::string::npos ? arg : "\"" + arg + "\"";
}

// Opens the package as the installer does: 1619 when the file cannot be read, 1620 when it is no
// package.
TMsiPackage OpenPackage(const std::string& path, TInstallLog& log) {
    log.Line("Opening package: " + path);
    std::error_code ec;
    // Missing, not a regular file, or unreadable each give 1619 with their own message before any
    // parsing starts.
    if (!fs::exists(path, ec))
        throw EInstallError(ExitPackageOpenFailed, "The package does not exist: " + path);
    if (!fs::is_regular_file(path, ec))
        throw EInstallError(ExitPackageOpenFailed, "The package is not a file: " + path);
    if (!std::ifstream(path, std::ios::binary))
        throw EInstallError(ExitPackageOpenFailed, "The package cannot be read: " + path + ": " +
                                                       std::generic_category().message(errno));
    try {
        // Lines reported while reading go to the log with a "libmsi: " prefix, and EInvalidPackage
        // becomes 1620.
        return ReadPackageInChild(path, [&](const std::string& line) { log.Line("libmsi: " + line); });
    } catch (const EInvalidPackage& e) {
        throw EInstallError(ExitPackageInvalid,
                            "Not a valid Windows Installer package: " + path + ": " + e.what());
    }
}

std::string RequiredProperty(const TMsiPackage& package, const std::string& name, TInstallLog& log) {
    const std::optional<std::string> value = package.Property(name);
    // An empty value counts as missing.
    if (!value || value->empty())
        throw EInstallError(ExitPackageInvalid, "The package has no " + name);
    log.Line("Property(S): " + name + " = " + *value);
    return *value;
}

// A file path as the records keep it: relative, with "/" between the names, never leaving the folder.
std::optional<fs::path> RecordedFile(const std::string& text) {
    const fs::path path = fs::path(text).lexically_normal();
    // Example: "bin/../app.exe" becomes "app.exe", while "../x" and "/etc/x" are refused.
    if (text.empty() || path.is_absolute() || path.empty() || *path.begin() == "..")
        return std::nullopt;
    return path;
}

class TMsiExec {
public:
    // FRegistry is declared before FInstaller, so it is already constructed when FInstaller
    // receives it.
    TMsiExec(const TMsiCommand& command, TInstallLog& log)
        : FCommand(command), FLog(log), FInstaller(FRegistry) {}

    int Install();
    int Uninstall();

private:
    THive RequestedHive() const {
        // Only exactly "1" selects the machine hive; "2" or no ALLUSERS at all installs for the
        // current user.
        return FCommand.PropertyValue("ALLUSERS") == "1" ? THive::LocalMachine : THive::CurrentUser;
    }
    TDiagnostic Diagnostic() {
        // The lambda keeps this, so it must not outlive the TMsiExec.
        return [this](const std::string& line) { FLog.Line("msiextract: " + line); };
    }
    // Files are only touched once the records are known to take the change.
    void RequireWritableRecords(THive hive);
    // The files recorded by the products of the hive other than those named, as absolute paths.
    std::set<fs::path> FilesOfOtherProducts(THive hive, const std::vector<std::string>& productCodes);
    // Moves the product's own files aside; files that another product records as well stay.
    void RemoveFiles(THive hive, const TInstalledProduct& product, const std::set<fs::path>& othersFiles,
                     TFileTransaction& changes);
    // Makes the file changes final, or puts them back when finish throws.
    template <class F> void Finish(TFileTransaction& changes, F&& finish);

    const TMsiCommand& FCommand;
    TInstallLog& FLog;
    TSqliteRegistry FRegistry;
    TRegistryInstaller FInstaller;
};

void TMsiExec::RequireWritableRecords(THive hive) {
    try {
        // An empty transaction is run as a probe. An ERegistryError becomes a plain runtime_error,
        // so the run ends with 1603 before any file is touched.
        FRegistry.RunInTransaction(hive, [] {});
    } catch (const ERegistryError& e) {
        throw std::runtime_error(std::string("The installer's records cannot be written: ") + e.what());
    }
}

std::set<fs::path> TMsiExec::FilesOfOtherProducts(THive hive, const std::vector<std::string>& productCodes) {
    std::set<fs::path> files;
    for (const TInstalledProduct& product : FInstaller.Products(hive)) {
        // Product codes are compared without regard to case, so the products being replaced are
        // skipped whatever case their codes use.
        if (std::any_of(productCodes.begin(), productCodes.end(),
                        [&](const std::string& code) { return Lower(code) == Lower(product.ProductCode); }))
            continue;
        // Normalized the same way RemoveFiles builds its paths, because the set lookup compares
        // paths exactly.
        const fs::path location = fs::path(product.InstallLocation).lexically_normal();
        if (product.Files.empty() && !product.InstallLocation.empty()) {
            // Recorded without its files: everything in its folder may be its own.
            std::error_code ec;
            // Every entry in the folder counts, folders included; a walk error simply stops the
            // listing.
            for (auto it = fs::recursive_directory_iterator(location, ec); !ec && it != fs::end(it);
                 it.increment(ec))
                files.insert(it->path().lexically_normal());
            continue;
        }
        for (const std::string& text : product.Files) {
            if (const std::optional<fs::path> file = RecordedFile(text))
                files.insert((location / *file).lexically_normal());
        }
    }
    return files;
}

void TMsiExec::RemoveFiles(THive hive, const TInstalledProduct& product,
                           const std::set<fs::path>& othersFiles, TFileTransaction& changes) {
    // Without a location there is nothing on disk known to remove.
    if (product.InstallLocation.empty())
        return;
    // The location comes from the records: only a folder of ours is ever touched.
    if (!IsInside(product.InstallLocation, ProgramsRoot(hive))) {
        FLog.Line("Leaving files outside the programs folder alone: " + product.InstallLocation);
        return;
    }
    const fs::path location = fs::path(product.InstallLocation).lexically_normal();
    std::vector<fs::path> files;
    if (product.Files.empty()) {
        // Recorded before the files were: all that its folder holds.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(location, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            // Made relative to the location, so these paths join the same way as the recorded ones
            // below.
            if (!it->is_directory())
                files.push_back(it->path().lexically_relative(location));
        }
    }
    for (const std::string& text : product.Files) {
        if (const std::optional<fs::path> file = RecordedFile(text))
            files.push_back(*file);
        else
            FLog.Line("Leaving alone a recorded file that is not in the product's folder: " + text);
    }
    for (const fs::path& file : files) {
        const fs::path path = (location / file).lexically_normal();
        // Both sides are normalized absolute paths, so the lookup compares like with like.
        if (othersFiles.contains(path)) {
            FLog.Line("Keeping a file another product installed too: " + path.string());
            continue;
        }
        // The product folder is the prune limit: folders emptied by the removal go up to and
        // including it.
        changes.Remove(path, location);
    }
    FLog.Line("Removed the files of " + product.ProductName + " " + product.VersionString + " from " +
              location.string());
}

template <class F> void TMsiExec::Finish(TFileTransaction& changes, F&& finish) {
    try {
        // The file changes are already queued in changes. They become final only after finish,
        // which records the products, succeeds, so the records and the files agree either way.
        finish();
    } catch (...) {
        FLog.Line("Putting the files back as they were");
        for (const std::string& problem : changes.Rollback())
            FLog.Line(problem);
        // The original exception is rethrown after the rollback, so RunMsiExec still maps it to
        // its exit code.
        throw;
    }
    for (const std::string& problem : changes.Commit())
        FLog.Line(problem);
}

int TMsiExec::Install() {
    // Made absolute, so the logged path and the one handed to msiextract do not depend on the
    // working directory.
    const std::string path = fs::absolute(FCommand.Target).string();
    const TMsiPackage package = OpenPackage(path, FLog);
    const std::string productCode = RequiredProperty(package, "ProductCode", FLog);
    const std::string version = RequiredProperty(package, "ProductVersion", FLog);
    const std::string productName = RequiredProperty(package, "ProductName", FLog);
    const std::string upgradeCode = package.Property("UpgradeCode").value_or("");
    const std::string manufacturer = package.Property("Manufacturer").value_or("");
    FLog.Line("Property(S): UpgradeCode = " + upgradeCode);
    FLog.Line("Property(S): Manufacturer = " + manufacturer);
    // The check matters later as well: the work folder name takes characters 1 to 36 of the
    // product code.
    if (!IsGuidText(productCode) || (!upgradeCode.empty() && !IsGuidText(upgradeCode)))
        throw EInstallError(ExitPackageInvalid, "The package's ProductCode or UpgradeCode is no GUID");
    for (const auto& [name, value] : FCommand.Properties)
        FLog.Line("Property(C): " + name + " = " + value);

    const THive hive = RequestedHive();
    // The lock is taken only after the package has been read, so an invalid package fails without
    // touching the programs folder; it is held until Install returns.
    const TInstallLock lock(ProgramsRoot(hive));
    FLog.Line(hive == THive::LocalMachine ? "Installing for all users" : "Installing for the current user");

    // The same product code again: a repair of the same version, else another version is installed.
    const std::optional<TInstalledProduct> same = FInstaller.ReadProduct(hive, productCode);
    // The same product code with another version gives 1638; with the same version the run becomes
    // a repair that replaces the product with itself.
    if (same && same->VersionString != version)
        throw EInstallError(ExitProductVersion, "Another version of this product is already installed: " +
                                                    same->ProductName + " " + same->VersionString);
    // Products of the same upgrade code go (a major upgrade), unless one is as new or newer.
    std::vector<TInstalledProduct> replaced;
    if (!upgradeCode.empty()) {
        const bool downgrades = AllowsDowngrades(package, upgradeCode);
        for (const std::string& code : FInstaller.RelatedProducts(hive, upgradeCode)) {
            // The package's own product code is handled as same, not as a related product.
            if (Lower(code) == Lower(productCode))
                continue;
            const std::optional<TInstalledProduct> product = FInstaller.ReadProduct(hive, code);
            if (!product)
                continue;
            FLog.Line("Found related product: " + product->ProductName + " " + product->VersionString + " " +
                      code);
            // Example: with 2.1.0 installed and a package of 2.0.9, the comparison gives 1 and the
            // install is refused unless the package allows downgrades. An equal version under
            // another product code is refused too.
            if (CompareMsiVersions(product->VersionString, version) >= 0 && !downgrades)
                throw EInstallError(ExitProductVersion,
                                    "A version of this product as new or newer is already "
                                    "installed: " +
                                        product->ProductName + " " + product->VersionString);
            replaced.push_back(*product);
        }
    }
    if (same)
        replaced.push_back(*same);
    RequireWritableRecords(hive);

    // Unpack into a folder beside the target first, so that a broken package leaves what is
    // installed untouched.
    const fs::path root = ProgramsRoot(hive);
    const fs::path target = root / FolderName(productName);
    fs::create_directories(root);
    std::vector<fs::path> files;
    try {
        // Any failure of the listing means an invalid package (1620).
        files = ListPackageFiles(path, Diagnostic());
    } catch (const EExtractorFailed& e) {
        throw EInstallError(ExitPackageInvalid,
                            "Not a valid Windows Installer package: " + path + ": " + e.what());
    }
    // The staging folder is named after the product code, so different products never share one,
    // and a leftover from an interrupted run is cleared just below.
    const std::string workName = ".cvmsiexec-" + Lower(productCode.substr(1, 36));
    const fs::path staging = root / workName;
    fs::remove_all(staging);
    fs::create_directories(staging);
    // Deletes the staging folder on every way out of Install, exceptions included, after the files
    // have been moved out of it.
    struct TStagingCleanup {
        fs::path Folder;
        ~TStagingCleanup() {
            std::error_code ec;
            fs::remove_all(Folder, ec);
        }
    } cleanup{staging};
    FLog.Line("Extracting " + std::to_string(files.size()) + " file(s)");
    try {
        ExtractPackageFiles(path, staging, Diagnostic());
    } catch (const EExtractorFailed& e) {
        // Only a crash or a timeout of the extraction means an invalid package; any other failure
        // propagates and ends as 1603.
        if (!e.Crashed)
            throw;
        throw EInstallError(ExitPackageInvalid,
                            "Not a valid Windows Installer package: " + path + ": " + e.what());
    }

    // The folders that every file shares are the package's own install folder: its content is what
    // lands in the product's folder.
    std::vector<fs::path> common;
    // Example: for "PFiles/App/a.exe" and "PFiles/App/sub/b.dll", common starts as PFiles, App;
    // the second file shares both parts, so the files land as target/a.exe and target/sub/b.dll.
    // With one file, its whole folder is common, and the file lands directly in target.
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

    TInstalledProduct record;
    record.ProductCode = productCode;
    record.UpgradeCode = upgradeCode;
    record.VersionString = version;
    record.ProductName = productName;
    // The location is recorded with a trailing "/".
    record.InstallLocation = target.string() + "/";
    record.InstallDate = LocalTimeText(true);

    // Until the new product is recorded, every file that goes or is replaced is only moved aside.
    TFileTransaction changes(root / (workName + "-backup"));
    Finish(changes, [&] {
        std::vector<std::string> replacedCodes;
        for (const TInstalledProduct& product : replaced)
            replacedCodes.push_back(product.ProductCode);
        // Computed once, before any removal, leaving out all replaced products. A file shared only
        // among them is therefore removed and then placed anew.
        const std::set<fs::path> othersFiles = FilesOfOtherProducts(hive, replacedCodes);
        for (const TInstalledProduct& product : replaced) {
            const bool repaired = Lower(product.ProductCode) == Lower(productCode);
            FLog.Line(
                std::string(repaired ? "Replacing the installed product: " : "Removing related product: ") +
                product.ProductName + " " + product.VersionString);
            RemoveFiles(hive, product, othersFiles, changes);
        }
        for (const fs::path& file : files) {
            fs::path relative;
            std::size_t index = 0;
            for (const fs::path& part : file) {
                // Drops the common leading folders, so only the part below the package's install
                // folder remains.
                if (index++ >= common.size())
                    relative /= part;
            }
            const fs::path destination = target / relative;
            // A file already at the destination, such as one kept because another product records
            // it, is moved aside by Place.
            changes.Place(staging / file, destination);
            record.Files.push_back(relative.generic_string());
            FLog.Line("Installed file: " + destination.string());
        }
        // Forgetting the replaced products and recording the new one happen in one records
        // transaction, last inside finish, so a failure here also puts the files back.
        FRegistry.RunInTransaction(hive, [&] {
            for (const TInstalledProduct& product : replaced)
                FInstaller.ForgetProduct(hive, product.ProductCode);
            FInstaller.RecordProduct(hive, record);
        });
    });
    FLog.Line("Product: " + productName + " " + version + " -- Installation completed successfully.");
    return ExitSuccess;
}

int TMsiExec::Uninstall() {
    std::string productCode = FCommand.Target;
    // A target that is not a GUID is taken as a package path, and the product code is read from
    // it.
    if (!IsGuidText(productCode)) {
        const TMsiPackage package = OpenPackage(fs::absolute(FCommand.Target).string(), FLog);
        productCode = RequiredProperty(package, "ProductCode", FLog);
        if (!IsGuidText(productCode))
            throw EInstallError(ExitPackageInvalid, "The package's ProductCode is no GUID");
    }
    std::optional<THive> hive;
    // With ALLUSERS=1 only the machine hive is searched; otherwise FindProduct chooses the hive.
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
    RequireWritableRecords(*hive);
    const fs::path root = ProgramsRoot(*hive);
    // This is the backup name Install uses for the same product; the lock keeps the two from
    // running at once in one programs folder.
    TFileTransaction changes(root / (".cvmsiexec-" + Lower(productCode.substr(1, 36)) + "-backup"));
    Finish(changes, [&] {
        // The files are queued for removal first, then the record is dropped; if that throws,
        // Finish puts the files back.
        RemoveFiles(*hive, product, FilesOfOtherProducts(*hive, {productCode}), changes);
        FInstaller.ForgetProduct(*hive, productCode);
    });
    FLog.Line("Product: " + product.ProductName + " " + product.VersionString +
              " -- Removal completed successfully.");
    return ExitSuccess;
}

// Only the GLIB_DOMAIN and MESSAGE fields are kept, and the level is ignored, so every GLib
// message goes to the log. A negative length means NUL-terminated text, as GLib defines it.
// Returning handled keeps GLib from printing the message itself.
GLogWriterOutput WriteGLibToLog(GLogLevelFlags, const GLogField* fields, gsize count, gpointer log) {
    std::string domain = "GLib", message;
    for (gsize i = 0; i < count; ++i) {
        const std::string key = fields[i].key;
        if (key != "GLIB_DOMAIN" && key != "MESSAGE")
            continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        std::string value = fields[i].length < 0
                                ? std::string(text)
                                : std::string(text, static_cast<std::size_t>(fields[i].length));
        (key == "MESSAGE" ? message : domain) = std::move(value);
    }
    static_cast<TInstallLog*>(log)->Line(domain + ": " + message);
    return G_LOG_WRITER_HANDLED;
}

// Shown on standard error after a command-line error, followed by the exit code.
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
    // An unwritable log file ends the run with 1622 before anything is installed or removed.
    if (!command->LogFile.empty() && !log.Open(command->LogFile, command->AppendLog)) {
        std::cerr << "cvmsiexec: cannot write the log file " << command->LogFile
                  << "\nExit code: " << ExitLogFailure << "\n";
        return ExitLogFailure;
    }
    std::string commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? "" : " ") + QuotedIfNeeded(arg);
    log.Started(commandLine);
    // Checked after the first write, so a file that opens but cannot take data, such as on a full
    // disk, is caught too.
    if (!log.Good()) {
        std::cerr << "cvmsiexec: cannot write the log file " << command->LogFile
                  << "\nExit code: " << ExitLogFailure << "\n";
        return ExitLogFailure;
    }
    // GLib's messages (libmsi's, libgsf's, GIO's) belong in the log, not on standard error.
    g_log_set_writer_func(WriteGLibToLog, &log, nullptr);
    int code;
    try {
        // Constructed inside the try, so a failure while the records are opened also ends as 1603.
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
    // The full code goes into the log; main passes on only its low 8 bits.
    log.Stopped(code);
    if (code != ExitSuccess)
        std::cerr << "Exit code: " << code << "\n";
    return code;
}

} // namespace cv
