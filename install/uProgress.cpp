/*
 * Runs a list of updates one at a time. StartRun resets the results and starts the first download.
 * The worker reports through OnDownloadBegin, OnDownloadProgress and OnThreadFinish, and
 * OnThreadFinish checks the download, installs it, records the outcome and then starts the next
 * download or completes the run. FState, FCurrentIndex and FDownThread are shared with
 * OnButtonCancelClick, which can abort a download. Because LetUiProcessMessages lets UI events run
 * between steps, the state can change in the middle of a method.
 */
#include "install/uProgress.h"

#include "core/IClock.h"
#include "core/IMessageBox.h"
#include "core/IUiThread.h"
#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "core/uUpgradeCodes.h"
#include "discovery/uVersions.h"
#include "install/uConnectorSetup.h"
#include "install/uUtils.h"
#include "transfer/uDownSettings.h"
#include "transfer/uDownThread.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

namespace cv {

namespace {

namespace fs = std::filesystem;

// Each byte is cast to unsigned char before tolower, which keeps bytes above 127 defined. It
// serves the case-insensitive MD5 comparison.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The speed computation in OnDownloadProgress treats differences of these ticks as milliseconds.
double TickCount() {
    return static_cast<double>(RequiredService(Services().Clock, "Clock").TickCount());
}

// With the error_code overload a lookup error counts as absent instead of throwing. An empty path
// is never looked up.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

} // namespace

TProgressRun::TProgressRun(IProgressView& view, IFrameHost& host) : FView(view), FHost(host) {}

TProgressRun::~TProgressRun() {
    TerminateDownThread();
}

// With an empty list the state stays idle: no header, no summary and no worker.
void TProgressRun::StartRun(const TProductInfoArray& list) {
    FSucceeded.clear();
    FFailed.clear();
    FView.ClearStatus();
    FUpdates = list;
    FCurrentIndex = 0;
    FTerminating = false;
    if (FUpdates.empty())
        return;
    FView.AddStatusLine(gettext("Update procedure started."));
    // The first update matches FCurrentIndex 0, which OnThreadFinish reads back.
    StartDownload(*FUpdates.front());
}

void TProgressRun::StartDownload(TProductInfo& update) {
    Logger().Info("About to download and install " + update.DisplayName);
    // Any earlier worker is cancelled first, so at most one worker belongs to the run.
    TerminateDownThread();
    SetState(rsDownloading);
    FStartError.clear();
    // The line comes first, so that a failure of this update is appended to its own line and never
    // to the previous update's last one.
    FView.SetProgressPosition(0);
    FView.AddStatusLine(FormatTranslated("Downloading %s (%d/%d)...", update.DisplayName,
                                         static_cast<long long>(FCurrentIndex + 1),
                                         static_cast<long long>(FUpdates.size())));
    // The new status line is painted before the possibly slow steps below.
    LetUiProcessMessages();
    if (update.URL.empty()) {
        Logger().Error("No download URL found.");
        // A null worker with code -1 fails this update with "Download thread not assigned".
        // OnThreadFinish then starts the next update synchronously, so a run of URL-less updates
        // recurses.
        OnThreadFinish(nullptr, -1);
        return;
    }
    const std::string target = update.LocalPackagePath();
    if (target.empty()) {
        // Nothing outside the download folder is ever written or deleted.
        FStartError = update.LocalPackagePathError();
        Logger().Error("No usable package file name in " + update.URL + ": " + FStartError);
        OnThreadFinish(nullptr, -1);
        return;
    }
    Logger().Info("Starting download from " + update.URL);
    Logger().Info("Target filename is " + target);
    try {
        std::error_code error;
        // A leftover file at the target is removed so it cannot pass the existence check after a
        // failed download. If it cannot be removed, that is only a warning.
        if (fs::exists(target, error) && !fs::remove(target, error))
            Logger().Warning("Unable to delete temp file.");
    } catch (const std::exception& error) {
        Logger().Error("Error deleting temp file " + target + ": " + error.what());
        OnThreadFinish(nullptr, -1);
        return;
    }
    try {
        // The callbacks capture this as a raw pointer, so the run has to outlive any events the
        // worker still delivers.
        std::shared_ptr<TDownThread> worker = TDownThread::Create(update.URL, DownSettingsFromConfig(target));
        worker->OnWork = [this](TDownThread& sender, std::int64_t done) { OnDownloadProgress(sender, done); };
        worker->OnWorkBegin = [this](TDownThread& sender, std::int64_t total) {
            OnDownloadBegin(sender, total);
        };
        worker->OnFinish = [this](TDownThread& sender, std::int32_t code) { OnThreadFinish(&sender, code); };
        // The worker is stored before Start. A finish delivered during Start therefore finds it,
        // instead of being reported as an unassigned worker.
        FDownThread = worker;
        worker->Start();
        Logger().Debug("Download thread started, new thread id is " + std::to_string(worker->ThreadId()));
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        // Any other start error fails only this update, with the exception's text as its reason.
        FDownThread.reset();
        FStartError = error.what();
        LogError("uProgress", "StartDownload", FStartError);
        OnThreadFinish(nullptr, -1);
    }
}

void TProgressRun::TerminateDownThread() {
    try {
        // A worker that already delivered its finish has been forgotten: only a running one is told.
        if (FDownThread) {
            // The worker is resumed after being marked cancelled, so one paused by
            // OnButtonCancelClick can run on and notice the flag.
            FDownThread->Cancelled = true;
            FDownThread->Resume();
        }
    } catch (const std::exception& error) {
        LogError("uProgress", "TerminateDownThread",
                 std::string("Error terminating download thread: ") + error.what());
    }
    FDownThread.reset();
}

void TProgressRun::OnDownloadBegin(TDownThread& /*sender*/, std::int64_t total) {
    FView.SetProgressMax(total);
    // The timer restarts here, so the speed covers only the transfer and not the setup.
    FStartTick = TickCount();
    FView.SetSpeedText(gettext("Initializing download..."));
    FView.SetBytesText(SizeText(static_cast<double>(total)));
}

void TProgressRun::OnDownloadProgress(TDownThread& sender, std::int64_t done) {
    const double now = TickCount();
    const double elapsed = now - FStartTick;
    // A zero or negative interval would divide by zero, so the start tick is moved instead.
    // Example: 2,097,152 bytes after 1000 ms gives 2097152 / 1000 * 1000 = 2097152 B/s, shown as
    // "2 MB/s".
    if (elapsed <= 0) {
        FStartTick = now;
    } else {
        FView.SetProgressPosition(done);
        const double speed = static_cast<double>(done) / elapsed * 1000;
        FView.SetSpeedText(SizeText(speed) + "/s");
        const std::int64_t total = sender.WorkCountMax;
        // A WorkCountMax of 0 means no total is known, so only the bytes done are shown.
        FView.SetBytesText(total != 0 ? SizeText(static_cast<double>(done)) + " / " +
                                            SizeText(static_cast<double>(total))
                                      : SizeText(static_cast<double>(done)));
    }
    LetUiProcessMessages();
}

void TProgressRun::OnThreadFinish(TDownThread* /*sender*/, std::int32_t code) {
    FView.SetSpeedText("");
    FView.SetBytesText("");
    // A finish from a worker still held and marked cancelled only prints "Aborting...". No outcome
    // is recorded and the index does not advance.
    if (FDownThread && FDownThread->Cancelled) {
        FView.AddStatusLine(gettext("Aborting..."));
        return;
    }
    // A finish arriving after the last update is ignored.
    if (FCurrentIndex >= FUpdates.size())
        return;
    // The finishing worker is kept until this update is done with; it is forgotten before the next
    // download starts, so it is never told to stop after its finish.
    const std::shared_ptr<TDownThread> worker = std::move(FDownThread);
    FDownThread.reset();
    const std::shared_ptr<TProductInfo> update = FUpdates[FCurrentIndex];
    const std::string target = update->LocalPackagePath();

    bool ok = true;
    std::string errorText;
    // The first failing check decides the reason, in this order: no worker, a code other than 200,
    // a missing file, an MD5 mismatch. Example: code 404 with an empty ErrorText gives "Download
    // cancelled.".
    if (!worker) {
        errorText = FStartError.empty() ? "Download thread not assigned" : FStartError;
        ok = false;
    } else if (code != 200) {
        errorText = worker->ErrorText.empty() ? "Download cancelled." : worker->ErrorText;
        ok = false;
    } else if (!FileExists(target)) {
        errorText = FormatText("File %s not found.", {target}).value_or("File not found.");
        ok = false;
    } else if (!update->MD5.empty()) {
        AppendToLastLine(gettext(" done."));
        FView.AddStatusLine(gettext("Verifying download..."));
        try {
            if (Lower(GetFileMD5(worker->FileName())) != Lower(update->MD5)) {
                errorText = "Checksum mismatch";
                ok = false;
            }
        } catch (const std::exception& error) {
            errorText = error.what();
            ok = false;
        }
    }

    // Deletes the worker's file. Errors are logged and never thrown. Without a worker nothing is
    // deleted.
    const auto removePackage = [&worker] {
        if (!worker)
            return;
        const std::string& file = worker->FileName();
        try {
            std::error_code error;
            if (fs::exists(file, error)) {
                fs::remove(file, error);
                if (error)
                    throw fs::filesystem_error(error.message(), file, error);
            }
        } catch (const std::exception& error) {
            LogError("uProgress", "OnThreadFinish", "Error deleting " + file + ": " + error.what());
        }
    };

    if (ok) {
        AppendToLastLine(gettext(" done."));
        FView.Repaint();
        LetUiProcessMessages();
    } else {
        Logger().Error("Error downloading " + update->URL + ": " + errorText);
        AppendToLastLine(gettext(" failed!"));
        // Any error text containing "404" gets the shorter "file not found" message instead of the
        // raw text.
        if (errorText.find("404") != std::string::npos)
            FView.AddStatusLine(gettext("Error: ") + gettext("Installation file not found"));
        else
            FView.AddStatusLine(gettext("Error: ") + errorText);
        FView.Repaint();
        LetUiProcessMessages();
    }
    if (FState == rsAborted) {
        // The user cancelled while the page repainted: this update counts as remaining.
        removePackage();
        return;
    }
    if (ok) {
        // After a self-update Install sets FTerminating. The package is then neither deleted nor
        // counted, and the index stays where it is.
        ok = Install(*update, worker->FileName());
        if (FTerminating)
            return;
    }
    removePackage();
    (ok ? FSucceeded : FFailed).push_back(update->DisplayName);

    // Advancing before StartDownload makes its "(n/m)" label and any synchronous failure refer to
    // the next update.
    ++FCurrentIndex;
    if (FCurrentIndex < FUpdates.size())
        StartDownload(*FUpdates[FCurrentIndex]);
    else
        SetState(rsCompleted);
}

// Returns true only when the installer started and, for a normal update, the new version is found
// afterwards. A self-update returns true once its installer has started.
bool TProgressRun::Install(TProductInfo& update, const std::string& fileName) {
    SetState(rsInstalling);
    FView.AddStatusLine(FormatTranslated("Installing %s...", update.DisplayName));
    Logger().Info("Executing " + fileName + " " + update.InstallParams);
    // An update is a self-update when its upgrade code equals the updater's own.
    const bool selfUpdate = update.UpgradeCode == OwnUpgradeCode;
    try {
        if (selfUpdate) {
            Logger().Debug("About to perform self-update...");
            // Not waited for: the installer replaces this very program, which must end for it.
            if (RunPackage(fileName, update.InstallParams, false, SW_SHOWNORMAL)) {
                Logger().Debug("self-update completed, terminating.");
                AppendToLastLine(gettext(" done."));
                FView.AddStatusLine(gettext("Terminating..."));
                // The rsCompleted state writes the summary before OnTerminate runs.
                // TerminateRequested also ends the wait loop of RunElevated.
                SetState(rsCompleted);
                FTerminating = true;
                TerminateRequested = true;
                if (OnTerminate)
                    OnTerminate();
                return true;
            }
        } else if (RunPackage(fileName, update.InstallParams, true, SW_SHOWNORMAL)) {
            AppendToLastLine(gettext(" done."));
            FView.AddStatusLine(gettext("Verifying installation..."));
            // Update() rereads the installed version that is compared below.
            update.Update();
            Logger().Debug(update.Name + " package version: " + update.Version +
                           ", installed version: " + update.InstalledVersion);
            // A package that did not install leaves the older version (or none) behind; the order of
            // versions decides, so that 9.0 counts as older than 10.0.
            if (update.InstalledVersion.empty() ||
                CompareVersions(update.InstalledVersion, update.Version) == VersionOrder::SecondNewer) {
                AppendToLastLine(gettext(" failed!"));
                FView.AddStatusLine(gettext("Error: ") + update.DisplayName + " " +
                                    gettext("installation not found."));
                return false;
            }
            AppendToLastLine(gettext(" done."));
            // Connector profile setup runs only after a verified installation of that product.
            if (update.UpgradeCode == ConnectorUpgradeCode)
                SetUpConnectorProfile(update.InstallParams);
            return true;
        }
        // Both start failures, of a self-update and of a normal update, reach this point. The
        // message is the one RunPackage stored.
        const std::string message = LastSystemErrorMessage();
        AppendToLastLine(gettext(" failed!"));
        LogError("uProgress", "OnThreadFinish", "Error executing " + fileName + ": " + message);
        FView.AddStatusLine(gettext("Error: ") + message);
        return false;
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        AppendToLastLine(gettext(" failed!"));
        LogError("uProgress", "OnThreadFinish", "Error executing " + fileName + ": " + error.what());
        FView.AddStatusLine(gettext("Error: ") + error.what());
        return false;
    }
}

// Only the downloading state asks a question. After the run, the button hides the window.
void TProgressRun::OnButtonCancelClick() {
    switch (FState) {
    case rsDownloading: {
        // The worker holds still while the question is open; the answer may come after its
        // download ended meanwhile, so it applies to whatever the run does then.
        const std::shared_ptr<TDownThread> paused = FDownThread;
        // A local copy keeps the worker alive, so it can still be resumed if FDownThread is reset
        // meanwhile.
        if (paused)
            paused->Pause();
        const TMsgResult answer =
            RequiredService(Services().MessageBox, "MessageBox")
                .Show(gettext("The update procedure is still in progress. Are you sure you "
                              "want to cancel the operation?"),
                      gettext("Information"), TMsgIcon::Information, TMsgButtons::YesNo);
        // If the download ended or the run moved on while the question was open, a Yes changes
        // nothing.
        if (answer == TMsgResult::Yes && FState == rsDownloading) {
            // A cancelled worker delivers nothing more: the run forgets it.
            if (FDownThread)
                FDownThread->Cancelled = true;
            // The worker is marked cancelled before it is forgotten, so any later finish it
            // delivers cannot be taken as its outcome.
            FDownThread.reset();
            FView.SetSpeedText("");
            FView.SetBytesText("");
            FView.SetProgressPosition(0);
            AppendToLastLine(gettext(" aborted."));
            CancelRequested = true;
            // Entering rsAborted writes the summary, with the current update counted as remaining.
            SetState(rsAborted);
        } else if (answer != TMsgResult::Yes) {
            // A Yes that came too late leaves CancelRequested untouched. Only a No clears it.
            CancelRequested = false;
        }
        if (paused)
            paused->Resume();
        break;
    }
    case rsAborted:
    case rsCompleted:
        FHost.Hide();
        break;
    default:
        // Installing: the page is disabled; idle: nothing to cancel.
        break;
    }
}

// rsIdle changes no headers. The page is disabled and shows a busy cursor only while installing.
void TProgressRun::SetState(int state) {
    const bool running = state == rsDownloading || state == rsInstalling;
    if (running) {
        FHost.SetHeader(gettext("Update in progress"));
        FHost.SetSubHeader(gettext("The selected updates are being downloaded and installed."));
        FView.SetCancelCaption(gettext("&Cancel"));
    } else if (state == rsAborted) {
        FHost.SetHeader(gettext("Update aborted"));
        FHost.SetSubHeader(
            gettext("The update procedure was interrupted. Click 'Close' to exit the update wizard."));
        FView.SetCancelCaption(gettext("&Close"));
    } else if (state == rsCompleted) {
        FHost.SetHeader(gettext("Update completed"));
        FHost.SetSubHeader(gettext("The selected updates have been downloaded and installed. Click "
                                   "'Finish' to exit the update wizard."));
        FView.SetCancelCaption(gettext("&Finish"));
    }
    FView.SetPageEnabled(state != rsInstalling);
    FView.SetBusyCursor(state == rsInstalling);
    FState = state;
    if (state == rsAborted || state == rsCompleted) {
        FView.AddStatusLine(gettext("Update procedure finished."));
        ShowSummary();
    }
}

void TProgressRun::AppendToLastLine(const std::string& text) {
    FView.AppendToLastLine(text);
}

void TProgressRun::ShowSummary() {
    // min keeps the subtraction from going below zero. Example: three updates aborted at index 1
    // give 3 - 1 = 2 remaining.
    const std::size_t remaining = FUpdates.size() - std::min(FCurrentIndex, FUpdates.size());
    FView.AddStatusLine("");
    FView.AddStatusLine(gettext("Update Summary:"));
    FView.AddStatusLine("- " + gettext("Successful:") + " " + std::to_string(FSucceeded.size()));
    FView.AddStatusLine("- " + gettext("Failed:") + " " + std::to_string(FFailed.size()));
    FView.AddStatusLine("- " + gettext("Remaining:") + " " + std::to_string(remaining));
    // The whole status text, each line ended by CRLF, goes to the log as one entry.
    std::string log = "Update log:\r\n";
    for (const std::string& line : FView.StatusLines())
        log += line + "\r\n";
    Logger().Info(log);
}

void TProgressRun::LetUiProcessMessages() {
    RequiredService(Services().UiThread, "UiThread").ProcessMessages();
}

} // namespace cv
