/*
 * Keeps one function-local TAppPaths that AppPaths reads and SetAppPaths or InitAppPaths
 * overwrite. InitAppPaths builds four paths from DataFolder, so DataFolder is assigned before
 * them.
 */
#include "core/uPaths.h"

namespace cv {
namespace {
TAppPaths& Paths() {
    static TAppPaths paths;
    return paths;
}
} // namespace

const TAppPaths& AppPaths() {
    return Paths();
}

void SetAppPaths(const TAppPaths& paths) {
    Paths() = paths;
}

void InitAppPaths(const std::string& executableFolder, const std::string& localAppDataFolder) {
    TAppPaths& paths = Paths();
    paths.ThemeFolder = executableFolder + "/theme/";
    // Both inputs come without a trailing separator, so this gives for example
    // "/x/Calvarin/CVUpdater/" for "/x".
    paths.DataFolder = localAppDataFolder + "/Calvarin/CVUpdater/";
    paths.UpdateDocumentPath = paths.DataFolder + "update.xml";
    paths.InstallerLogPath = paths.DataFolder + "MSI.log";
    paths.LogFilePath = paths.DataFolder + "CVUpdater.log";
    paths.DownloadFolder = paths.DataFolder + "Temp/";
}

} // namespace cv
