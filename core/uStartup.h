// Process initialisation: the steps that run before the main window exists. They work out the
// application paths, create the download folder, reset the configuration to its built-in values,
// and take the single-instance lock named after the stored product name. UI thread only.
#pragma once

#include "core/uCredentialsPromptLock.h"

#include <functional>
#include <string>

namespace cv {

class ISingleInstanceLock;

// The lock name and application title when the stored product name is empty or missing.
inline constexpr const char* DefaultLockName = "CVUpdater";

// The product name as stored at start (or "CVUpdater"): the lock's name and the caption of message
// boxes without one of their own.
const std::string& ApplicationTitle();

// The steps of process initialisation that belong to the UI. Each must be set.
struct TProcessSeams {
    // Makes the title the UI's application title (the caption of plain message boxes).
    std::function<void(const std::string&)> SetApplicationTitle;
    // Whether the web-folder components the Docstore drive needs are present (they live above the
    // core, with the drive).
    std::function<bool()> CheckWebFolderComponents;
};

// The answer of CheckWebFolderComponents at start-up (step A6); false before it ran.
bool WebFolderComponentsOk();

enum class TStartDecision {
    Run,            // this process is the instance: create the main window
    AlreadyRunning, // another instance holds the lock: end at once with exit code 0
};

// The application paths from the executable's location and the user's data folder, then the
// download folder. Needs Services().System.
void InitApplicationPaths();
// Creates DownloadFolder with its parents; when it does not exist afterwards shows the error box
// (through Services().MessageBox) and goes on. True when the folder exists.
bool CreateDownloadFolder();
// The name for the lock and the title: the stored product name, or "CVUpdater" when it is empty.
std::string LockNameFor(const std::string& storedProductName);

// Steps A1 to A9, in order. Writes no log line and never touches the log file. A settings store that
// cannot be opened makes the fatal stop (which ends the process; in tests it throws EFatalStop). A
// seam that is not set throws std::logic_error before anything happens.
TStartDecision InitializeProcess(ISingleInstanceLock& lock, const TProcessSeams& seams);

} // namespace cv
