// The installation run of the progress page: the selected updates one after the other, each
// downloaded by a worker, checked against its MD5 digest, installed and verified, the mail connector
// configured after its installation, the updater itself handed over to its new version; a status
// text that ends with a summary. The page's controls are reached through IProgressView, the window
// through IFrameHost. UI thread.
#pragma once

#include "discovery/IFrameHost.h"
#include "discovery/uProductInfo.h"
#include "install/IProgressView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cv {

class TDownThread;

enum TRunState : int { rsIdle = 0, rsDownloading = 1, rsInstalling = 2, rsAborted = 3, rsCompleted = 4 };

class TProgressRun {
public:
    TProgressRun(IProgressView& view, IFrameHost& host);
    // Abandons a running download.
    ~TProgressRun();
    TProgressRun(const TProgressRun&) = delete;
    TProgressRun& operator=(const TProgressRun&) = delete;

    // A new run over list, in its order, from an empty status text. An empty list starts nothing.
    void StartRun(const TProductInfoArray& list);
    // The page's Cancel, Close or Finish button, and the window's close while the page shows: while
    // downloading it pauses the worker and asks whether to abort; after the run it hides the window.
    void OnButtonCancelClick();

    // The worker's events (public so that a test can deliver them as a worker would).
    void OnDownloadBegin(TDownThread& sender, std::int64_t total);
    void OnDownloadProgress(TDownThread& sender, std::int64_t done);
    // sender: unused; code: the worker's ResultCode, -1 when the run itself gave up on the update.
    void OnThreadFinish(TDownThread* sender, std::int32_t code);

    int State() const { return FState; }
    const TProductInfoArray& Updates() const { return FUpdates; }
    std::size_t CurrentIndex() const { return FCurrentIndex; }
    const std::vector<std::string>& Succeeded() const { return FSucceeded; }
    const std::vector<std::string>& Failed() const { return FFailed; }
    const std::shared_ptr<TDownThread>& DownThread() const { return FDownThread; }

    // Runs after a self-update started and the summary was logged: the application is to end.
    // TerminateRequested is set before.
    std::function<void()> OnTerminate;

private:
    void StartDownload(TProductInfo& update);
    void TerminateDownThread();
    void SetState(int state);
    void AppendToLastLine(const std::string& text);
    void ShowSummary();
    // The installation of a downloaded package; false when it failed. Ends the run with a
    // self-update (then FTerminating).
    bool Install(TProductInfo& update, const std::string& fileName);
    void LetUiProcessMessages();

    IProgressView& FView;
    IFrameHost& FHost;
    TProductInfoArray FUpdates;
    std::size_t FCurrentIndex = 0;
    std::shared_ptr<TDownThread> FDownThread;
    double FStartTick = 0;
    int FState = rsIdle;
    std::vector<std::string> FSucceeded;
    std::vector<std::string> FFailed;
    // Why the current update could not even be downloaded, when that is not the missing worker.
    std::string FStartError;
    bool FTerminating = false;
};

} // namespace cv
