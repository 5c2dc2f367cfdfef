// The download worker: fetches one URL (HTTP, HTTPS or FTP) into one local file on a thread of its
// own, with proxy and server authentication, and hands its progress and its result to the UI thread.
//
// Lifecycle: the creator (UI thread) calls Create, sets FileName and the events it wants, and calls
// Start. From then on the worker holds itself and frees itself once its last hand-over has returned;
// the creator may keep its reference to set Cancelled, and forgets it once OnFinish has been handled
// or the worker was cancelled. A cancelled worker delivers nothing more.
#pragma once

#include "core/uCurl.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace cv {

enum class TProtocol : std::uint8_t { HTTP = 0, FTP = 1 };

// The update description document is never allowed to grow past this: a server sending endless data
// must not fill the disk.
inline constexpr std::int64_t UpdateDocumentSizeLimit = 64LL * 1024 * 1024;

class TDownThread : public std::enable_shared_from_this<TDownThread> {
    struct TToken {};

public:
    using TWorkEvent = std::function<void(TDownThread& sender, std::int64_t value)>;
    using TFinishEvent = std::function<void(TDownThread& sender, std::int32_t resultCode)>;

    // UI thread. Builds the worker, not yet running, with its transfer settings taken from the
    // configuration (proxy, TLS); no network access. A URL without a recognised scheme gets "http://"
    // in front (with a WARNING line).
    static std::shared_ptr<TDownThread> Create(const std::string& url);
    TDownThread(TToken, const std::string& url);
    ~TDownThread();
    TDownThread(const TDownThread&) = delete;
    TDownThread& operator=(const TDownThread&) = delete;

    // UI thread, once.
    void Start();

    const std::string& URL() const { return FURL; }
    // Scheme and host name joined by "://": names the server in the prompt and keys its cached
    // credentials. Empty when the URL does not split.
    const std::string& Server() const { return FServer; }
    TProtocol Protocol() const { return FProtocol; }

    // Set by the creator before Start. Events run on the UI thread while the worker waits.
    std::string FileName;
    TWorkEvent OnWorkBegin; // total size; 0 when unknown (FTP: -1 when the server cannot tell)
    TWorkEvent OnWork;      // bytes so far, once per block written to the file
    TFinishEvent OnFinish;  // ResultCode; 200 means the file is complete

    // Transfer limits; tests shorten them. An attempt that receives nothing for StallSeconds fails.
    long ConnectTimeoutSeconds = 30;
    long StallSeconds = 60;
    // A CA bundle to trust instead of the system's store (empty: the system's).
    std::string TrustedCertificates;

    // Results. ErrorText is read in the event handlers only (the worker may write it otherwise).
    std::atomic<std::int32_t> ResultCode{0};
    std::string ErrorText;
    std::atomic<std::int64_t> WorkCountMax{0};
    std::atomic<std::int64_t> WorkCount{0};

    // Set by the owner (UI thread) to stop the worker at its next hand-over.
    std::atomic<bool> Cancelled{false};

    // UI thread: credentials for Server, cached or asked from the user; false when the user declined.
    // userName is the user name handed in (in/out), password the answer's password.
    bool AskForCredentials(std::string& userName, std::string& password);

private:
    struct TTransferError;

    void Execute();
    void ExecuteHttp(const std::string& versionPart);
    void ExecuteFtp();
    void PerformHttp(const std::string& requestURL);
    void PerformFtp(const std::string& ftpURL, const std::string& user, const std::string& password);
    CURLcode Perform();
    void Finish();

    // Runs call on the UI thread unless the worker was cancelled; false when it was.
    bool HandOver(const std::function<void()>& call);
    bool AskOnUiThread(std::string& userName, std::string& password, bool prefillDocstoreUser);

    void RewindFile();
    void TrimFile();
    void WriteBlock(const char* data, std::size_t size);
    void AnnounceTotal();
    void ReportWork();
    void ClearRequestCredentials();

    static std::size_t OnHeaderData(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::string FURL;
    std::string FServer;
    std::string FUrlPath;
    TProtocol FProtocol = TProtocol::HTTP;
    TCurlEasy FCurl;
    char FCurlError[CURL_ERROR_SIZE] = {};
    bool FInsecureTls = false;
    std::string FProductVersion;

    struct TFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, TFileCloser> FFile;

    // State of the running perform (worker thread).
    std::int64_t FSizeLimit = 0;
    bool FSizeLimitHit = false;
    bool FTotalAnnounced = false;
    std::int64_t FWritten = 0;
    // What the file holds: more than FWritten while an attempt rewrites a longer earlier one.
    std::int64_t FFileSize = 0;
    std::int64_t FReported = 0;
    std::int64_t FLastReportTick = 0;
    std::string FStatusLine;
    std::exception_ptr FCallbackError;
};

} // namespace cv
