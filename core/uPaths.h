// The application paths, computed once at process start and fixed for the run. Folder paths end
// with a separator.
#pragma once

#include <string>

namespace cv {

struct TAppPaths {
    std::string ThemeFolder;        // executable's folder + "theme/"
    std::string DataFolder;         // local application-data folder + "Calvarin/CVUpdater/"
    std::string UpdateDocumentPath; // DataFolder + "update.xml"
    std::string InstallerLogPath;   // DataFolder + "MSI.log"
    std::string LogFilePath;        // DataFolder + "CVUpdater.log"
    std::string DownloadFolder;     // DataFolder + "Temp/"
};

// Any thread, after InitAppPaths.
const TAppPaths& AppPaths();

// Start-up (and tests): forms every path from the executable's folder and the local
// application-data folder (both without trailing separator).
void InitAppPaths(const std::string& executableFolder, const std::string& localAppDataFolder);
// Replaces every path at once; tests put back the paths they found.
void SetAppPaths(const TAppPaths& paths);

} // namespace cv
