// The download worker: fetches one URL (HTTP, HTTPS or FTP) into one local file on a thread of its
// own, with proxy and server authentication, and hands its progress and its result to the UI thread.
//
// Lifecycle: the creator (UI thread) calls Create with the transfer's settings, sets the events it
// wants, and calls Start. From then on the worker holds itself and frees itself once its last
// hand-over has returned; the creator may keep its reference to set Cancelled, and forgets it once
// OnFinish has been handled or the worker was cancelled. A cancelled worker delivers nothing more.
//
// The worker thread knows of the configuration only the settings it was created with.
#pragma once

#include "transfer/uDownSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cv {

enum class TProtocol : std::uint8_t { HTTP = 0, FTP = 1 };

class TDownThread : public std::enable_shared_from_this<TDownThread> {
    struct TToken {};

public:
    using TWorkEvent = std::function<void(TDownThread& sender, std::int64_t value)>;
    using TFinishEvent = std::function<void(TDownThread& sender, std::int32_t resultCode)>;

    // UI thread. Builds the worker, not yet running, for settings (see DownSettingsFromConfig); no
    // network access. A URL without a recognised scheme gets "http://" in front (with a WARNING
    // line). Throws when libcurl cannot give a transfer handle.
    static std::shared_ptr<TDownThread> Create(const std::string& url, TDownSettings settings);
    TDownThread(TToken, const std::string& url, TDownSettings settings);
    ~TDownThread();
    TDownThread(const TDownThread&) = delete;
    TDownThread& operator=(const TDownThread&) = delete;

    // UI thread, once. Returns when the worker's thread runs.
    void Start();
    // The system's number of the worker's thread; 0 before Start.
    std::uint64_t ThreadId() const { return FThreadId; }

    const std::string& URL() const { return FURL; }
    // Scheme and host name joined by "://": names the server in the prompt and keys its cached
    // credentials. Empty when the URL does not split.
    const std::string& Server() const { return FServer; }
    TProtocol Protocol() const { return FProtocol; }
    const TDownSettings& Settings() const { return FSettings; }
    const std::string& FileName() const { return FSettings.FileName; }

    // Set by the creator before Start. Events run on the UI thread while the worker waits.
    TWorkEvent OnWorkBegin; // total size; 0 when unknown (FTP: -1 when the server cannot tell)
    TWorkEvent OnWork;      // bytes so far, once per block written to the file
    TFinishEvent OnFinish;  // ResultCode; 200 means the file is complete

    // Results. ErrorText is read in the event handlers only (the worker may write it otherwise).
    std::atomic<std::int32_t> ResultCode{0};
    std::string ErrorText;
    // HTTP: the status of the last response received, also of a failed transfer (0 when none came;
    // always 0 for FTP).
    std::atomic<std::int32_t> StatusCode{0};
    std::atomic<std::int64_t> WorkCountMax{0};
    std::atomic<std::int64_t> WorkCount{0};

    // Set by the owner (UI thread) to stop the worker at its next hand-over.
    std::atomic<bool> Cancelled{false};

    // UI thread. While paused the worker takes no data off the connection and hands no progress
    // over; Resume lets the transfer go on where it stopped. Cancelled still ends a paused worker.
    void Pause() { FPaused = true; }
    void Resume() { FPaused = false; }
    bool Paused() const { return FPaused; }

    // UI thread: credentials for Server, cached or asked from the user; false when the user declined.
    // userName is the user name handed in (in/out), password the answer's password. A failure to
    // remember the answer lands in ErrorText.
    bool AskForCredentials(std::string& userName, std::string& password);

private:
    // The libcurl side: the handle, its callbacks, the attempts and the file they write
    // (uDownThread.cpp).
    class TTransfer;

    void Execute();
    void Finish();
    // Runs call on the UI thread unless the worker was cancelled; false when it was.
    bool HandOver(const std::function<void()>& call);

    std::string FURL;
    std::string FServer;
    std::string FUrlPath;
    TProtocol FProtocol = TProtocol::HTTP;
    const TDownSettings FSettings;
    std::unique_ptr<TTransfer> FTransfer;
    std::atomic<bool> FPaused{false};
    std::atomic<std::uint64_t> FThreadId{0};
};

} // namespace cv
