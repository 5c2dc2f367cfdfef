#include "transfer/uDownThread.h"

#include "core/IUiThread.h"
#include "core/uConfig.h"
#include "core/uCrackURL.h"
#include "core/uCurl.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "platform/uThreadId.h"
#include "transfer/uDownCredentials.h"
#include "transfer/uDownFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace cv {

namespace {

// A failed attempt: the message that ends up in ErrorText and the log, and the HTTP status the
// client saw last (0 when there was none).
struct TTransferError : std::runtime_error {
    TTransferError(const std::string& message, long status, bool final = false)
        : std::runtime_error(message), Status(status), Final(final) {}
    long Status;
    // No further attempt may follow (the transfer's time is up).
    bool Final;
};

constexpr const char* ClientQuery = "?client=com.calvarin.updater.olcv1";
constexpr const char* AbortMessage = "Operation aborted";
constexpr const char* AnonymousFtpPassword = "cvupdater@calvarin.invalid";

// One progress report covers what arrived within ReportIntervalMs (and the last one the rest): on
// a fast link the hand-overs, each a round trip to the UI thread, then cost nothing next to the
// transfer, and on a slow one the progress still moves several times a second.
constexpr std::int64_t ReportIntervalMs = 100;
constexpr long ReceiveBufferSize = 256 * 1024;

constexpr std::array<const char*, 4> KnownPrefixes{"http://", "https://", "ftp://", "ftps://"};

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// libcurl refuses URLs holding characters a URL may not carry (a blank in a version text, say);
// such characters are escaped instead. A URL libcurl cannot parse at all is passed on unchanged, so
// that the transfer reports libcurl's own message.
std::string RequestURL(const std::string& url) {
    TCurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return url;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        curl_free(text);
        return url;
    }
    std::string result = text;
    curl_free(text);
    return result;
}

// The FTP address: the URL's host, port and path; neither its credentials nor its query. The path
// names the file from the server's root: libcurl takes a URL's path as relative to the folder the
// login starts in (often the user's home folder), unless it begins with an escaped slash.
std::string FtpURL(const std::string& url) {
    TCurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        throw std::runtime_error("Invalid FTP URL");
    char* path = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK) {
        curl_free(path);
        throw std::runtime_error("Invalid FTP URL");
    }
    std::string absolute = path;
    curl_free(path);
    if (!absolute.starts_with("/%2F") && !absolute.starts_with("/%2f"))
        absolute = "/%2F" + absolute.substr(absolute.starts_with("/") ? 1 : 0);
    curl_url_set(handle.get(), CURLUPART_PATH, absolute.c_str(), 0);
    curl_url_set(handle.get(), CURLUPART_SCHEME, "ftp", 0);
    curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        curl_free(text);
        throw std::runtime_error("Invalid FTP URL");
    }
    std::string result = text;
    curl_free(text);
    return result;
}

} // namespace

// Built on the creator's thread with the worker's URL split and its settings fixed; runs on the
// worker thread only. Its owner outlives it.
class TDownThread::TTransfer {
public:
    explicit TTransfer(TDownThread& owner);
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    TDownFile& File() { return FFile; }
    void ExecuteHttp();
    void ExecuteFtp();

private:
    void PerformHttp(const std::string& requestURL);
    void PerformFtp(const std::string& ftpURL, const std::string& user, const std::string& password);
    CURLcode Perform();
    // The reason libcurl gives for rc.
    std::string CurlErrorText(CURLcode rc) const;
    // Progress callback: counts the transfer's time and checks it against the settings' time limit
    // and minimum speed; false (with FCallbackError set) when one is broken.
    bool WithinLimits(std::int64_t received);

    bool AskOnUiThread(std::string& userName, std::string& password, bool handInDownloadUser);
    void WriteBlock(const char* data, std::size_t size);
    void AnnounceTotal();
    void ReportWork();
    void ClearRequestCredentials();

    static std::size_t OnHeaderData(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    TDownThread& FOwner;
    TCurlEasy FCurl;
    char FCurlError[CURL_ERROR_SIZE] = {};
    TDownFile FFile;

    // State of the running perform.
    bool FTotalAnnounced = false;
    std::int64_t FReported = 0;
    std::int64_t FLastReportTick = 0;
    std::string FStatusLine;
    // The last response's headers have all arrived.
    bool FHeadersComplete = false;
    // Time the transfer ran unpaused: in the running attempt and in the worker's earlier ones.
    std::int64_t FActiveMs = 0;
    std::int64_t FEarlierActiveMs = 0;
    std::int64_t FLastProgressTick = 0;
    // (active time, bytes received) about a second apart, over the speed window.
    std::deque<std::pair<std::int64_t, std::int64_t>> FSpeedSamples;
    std::exception_ptr FCallbackError;
    // libcurl holds back the data of the block the write callback refused while the owner paused.
    bool FReceivePaused = false;
};

std::shared_ptr<TDownThread> TDownThread::Create(const std::string& url, TDownSettings settings) {
    return std::make_shared<TDownThread>(TToken{}, url, std::move(settings));
}

TDownThread::TDownThread(TToken, const std::string& url, TDownSettings settings)
    : FURL(url), FSettings(std::move(settings)) {
    EnsureCurlInitialised();

    TURLComponents parts;
    if (CrackURL(FURL, parts)) {
        std::string scheme = parts["scheme"];
        const bool known = std::any_of(KnownPrefixes.begin(), KnownPrefixes.end(), [&](const char* prefix) {
            return std::string_view(prefix).find(scheme) != std::string_view::npos;
        });
        if (!known)
            scheme.clear();
        if (scheme.empty()) {
            FURL = "http://" + FURL;
            Logger().Warning("Unable to determine scheme from " + FURL + ", falling back to HTTP");
        } else if (scheme == "ftp" || scheme == "ftps") {
            FProtocol = TProtocol::FTP;
        }
        if (!parts["scheme"].empty() && !parts["hostname"].empty())
            FServer = parts["scheme"] + "://" + parts["hostname"];
        FUrlPath = parts["urlpath"];
    } else if (std::none_of(KnownPrefixes.begin(), KnownPrefixes.end(),
                            [&](const char* prefix) { return FURL.find(prefix) != std::string::npos; })) {
        FURL = "http://" + FURL;
        Logger().Warning("Unable to determine scheme from " + FURL + ", falling back to HTTP");
    }

    FTransfer = std::make_unique<TTransfer>(*this);
}

TDownThread::~TDownThread() = default;

TDownThread::TTransfer::TTransfer(TDownThread& owner)
    : FOwner(owner),
      FFile(owner.FSettings.FileName, owner.FSettings.SizeLimit, owner.FSettings.ReplaceWhole) {
    FCurl.reset(curl_easy_init());
    if (!FCurl)
        throw std::runtime_error("libcurl could not create a transfer handle");
    const TDownSettings& settings = owner.FSettings;
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FCurlError);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBodyData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.StallSeconds);

    // Peer and host name are verified against the system's CA store unless an administrator
    // switched that off for a private server.
    if (settings.InsecureTls) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!settings.TrustedCertificates.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.TrustedCertificates.c_str());

    if (owner.FProtocol == TProtocol::HTTP) {
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeaderData);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                         static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
        // The proxy comes from the settings only, never from the environment.
        const TDownProxy& proxy = settings.Proxy;
        if (proxy.Use) {
            curl_easy_setopt(curl, CURLOPT_PROXY, proxy.Host.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            if (proxy.Port > 0)
                curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
            curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
            if (proxy.UseAuth) {
                curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
                curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.UserName.c_str());
                curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        // Each transfer logs in anew and ends with QUIT.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        // SIZE and RETR name the whole path from the root, without changing folders first.
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    }
}

void TDownThread::Start() {
    std::promise<void> running;
    std::future<void> started = running.get_future();
    std::thread([self = shared_from_this(), &running] {
        self->FThreadId = CurrentThreadId();
        running.set_value();
        self->Execute();
    }).detach();
    started.wait();
}

void TDownThread::Execute() {
    TDownFile& file = FTransfer->File();
    try {
        if (!FSettings.FileName.empty()) {
            file.Open();
            if (FSettings.InsecureTls)
                Logger().Warning(
                    "TLS certificate verification is off (insecuretls): the identity of the server "
                    "of " +
                    FURL + " is not checked.");
            if (FProtocol == TProtocol::HTTP)
                FTransfer->ExecuteHttp();
            else
                FTransfer->ExecuteFtp();
            // A stale file that no attempt got to rewrite is left empty, as a new one would be.
            file.Trim();
        }
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", "Error getting " + FURL + ": " + error.what());
        ErrorText = error.what();
    }
    try {
        file.Close(ResultCode != 0);
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", "Error getting " + FURL + ": " + error.what());
        ErrorText = error.what();
        ResultCode = 0;
    }
    Finish();
}

void TDownThread::TTransfer::ExecuteHttp() {
    const std::string& url = FOwner.FURL;
    const std::string requestURL =
        RequestURL(url + ClientQuery + "&version=" + FOwner.FSettings.ProductVersion);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        FOwner.ErrorText.clear();
        long status = 0;
        bool final = false;
        std::string message;
        try {
            curl_easy_setopt(FCurl.get(), CURLOPT_IPRESOLVE,
                             FOwner.FSettings.PreferIPv6 ? static_cast<long>(CURL_IPRESOLVE_V6)
                                                         : static_cast<long>(CURL_IPRESOLVE_V4));
            PerformHttp(requestURL);
            return;
        } catch (const TTransferError& error) {
            status = error.Status;
            final = error.Final;
            message = error.what();
        } catch (const std::exception& error) {
            message = error.what();
        }
        if (status == 401 || status == 407) {
            // The next attempt asks anew instead of offering the refused credentials again.
            ClearRequestCredentials();
            if (!FOwner.FServer.empty())
                ForgetDownloadCredentials(FOwner.FServer);
        }
        LogError("uDownThread", "Execute", "Error getting " + url + ": " + message);
        FOwner.ErrorText = message;
        if (final)
            return;
    }
}

void TDownThread::TTransfer::PerformHttp(const std::string& requestURL) {
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_URL, requestURL.c_str());
    long status = 0;
    // libcurl answers the server's challenge itself (basic, digest, NTLM) once it has credentials;
    // a 401 means it has none that work, so they are asked for, at most three rounds per request.
    for (int round = 0;; ++round) {
        const CURLcode rc = Perform();
        status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0)
            curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &status);
        FOwner.StatusCode = static_cast<std::int32_t>(status);
        if (rc != CURLE_OK)
            throw TTransferError(CurlErrorText(rc), status);
        if (status != 401 || round == 3)
            break;
        std::string user;
        std::string password;
        if (!AskOnUiThread(user, password, true))
            break;
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    if (status < 200 || status >= 300)
        throw TTransferError(FStatusLine.empty() ? "HTTP status " + std::to_string(status) : FStatusLine,
                             status);
    if (!FTotalAnnounced)
        AnnounceTotal();
    if (FFile.Written() > FReported)
        ReportWork();
    FOwner.ResultCode = static_cast<std::int32_t>(status);
}

void TDownThread::TTransfer::ExecuteFtp() {
    const std::string& url = FOwner.FURL;
    TURLComponents parts;
    if (!CrackURL(url, parts))
        return;
    const std::string ftpURL = FtpURL(url);
    // IPv6 is chosen for HTTP transfers only.
    curl_easy_setopt(FCurl.get(), CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));

    std::string anonymousError;
    try {
        PerformFtp(ftpURL, "anonymous", AnonymousFtpPassword);
        FOwner.ResultCode = 200;
        return;
    } catch (const TTransferError& error) {
        if (error.Final) {
            LogError("uDownThread", "Execute", "Error getting " + url + ": " + error.what());
            FOwner.ErrorText = error.what();
            return;
        }
        anonymousError = error.what();
    } catch (const std::exception& error) {
        anonymousError = error.what();
    }

    // The login with credentials: not after a cancel, and not when the user declined to give any.
    try {
        if (FOwner.Cancelled)
            throw TTransferError(AbortMessage, 0);
        std::string user;
        std::string password;
        if (!AskOnUiThread(user, password, false))
            throw TTransferError(anonymousError, 0);
        PerformFtp(ftpURL, user, password);
        FOwner.ResultCode = 200;
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", "Error getting " + url + ": " + error.what());
        FOwner.ErrorText = error.what();
    }
}

void TDownThread::TTransfer::PerformFtp(const std::string& ftpURL, const std::string& user,
                                        const std::string& password) {
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_URL, ftpURL.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    const CURLcode rc = Perform();
    if (rc != CURLE_OK)
        throw TTransferError(CurlErrorText(rc), 0);
    if (!FTotalAnnounced)
        AnnounceTotal();
    if (FFile.Written() > FReported)
        ReportWork();
}

std::string TDownThread::TTransfer::CurlErrorText(CURLcode rc) const {
    if (FCurlError[0])
        return FCurlError;
    // libcurl refuses a header line beyond CURL_MAX_HTTP_HEADER with the code of a failed
    // allocation and says nothing more; within the headers that code means the refused line.
    if (rc == CURLE_OUT_OF_MEMORY && FOwner.FProtocol == TProtocol::HTTP && !FHeadersComplete)
        return "Rejected a response header line longer than " + std::to_string(CURL_MAX_HTTP_HEADER) +
               " bytes";
    return curl_easy_strerror(rc);
}

CURLcode TDownThread::TTransfer::Perform() {
    FFile.Rewind();
    FTotalAnnounced = false;
    FReported = 0;
    FLastReportTick = NowMs();
    FStatusLine.clear();
    FHeadersComplete = false;
    FCallbackError = nullptr;
    FReceivePaused = false;
    FCurlError[0] = '\0';
    FActiveMs = 0;
    FLastProgressTick = NowMs();
    FSpeedSamples.assign(1, {0, 0});
    const CURLcode rc = curl_easy_perform(FCurl.get());
    FEarlierActiveMs += FActiveMs;
    FFile.Trim();
    if (FCallbackError)
        std::rethrow_exception(std::exchange(FCallbackError, nullptr));
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw TTransferError(AbortMessage, 0);
    return rc;
}

void TDownThread::TTransfer::AnnounceTotal() {
    FTotalAnnounced = true;
    curl_off_t length = -1;
    curl_easy_getinfo(FCurl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::int64_t total = length > 0 ? length : 0;
    // FTP: libcurl asked SIZE before the retrieval; when that gave no size the total is -1, except
    // for the update description document, whose size nobody shows.
    if (FOwner.FProtocol == TProtocol::FTP && length <= 0 && !EqualsNoCase(FOwner.FUrlPath, "/update.xml"))
        total = length;
    FFile.CheckTotal(total);
    FOwner.WorkCountMax = total;
    if (!FOwner.HandOver([&] {
            if (FOwner.OnWorkBegin)
                FOwner.OnWorkBegin(FOwner, total);
        }))
        throw TTransferError(AbortMessage, 0);
}

void TDownThread::TTransfer::WriteBlock(const char* data, std::size_t size) {
    if (!FTotalAnnounced)
        AnnounceTotal();
    FFile.Write(data, size);
    if (NowMs() - FLastReportTick >= ReportIntervalMs)
        ReportWork();
}

void TDownThread::TTransfer::ReportWork() {
    FReported = FFile.Written();
    FLastReportTick = NowMs();
    const std::int64_t done = FReported;
    FOwner.WorkCount = done;
    if (!FOwner.HandOver([&] {
            // A report that was under way when the owner paused: the next one after Resume covers it.
            if (FOwner.OnWork && !FOwner.FPaused)
                FOwner.OnWork(FOwner, done);
        }))
        throw TTransferError(AbortMessage, 0);
}

void TDownThread::TTransfer::ClearRequestCredentials() {
    curl_easy_setopt(FCurl.get(), CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(FCurl.get(), CURLOPT_PASSWORD, nullptr);
}

bool TDownThread::HandOver(const std::function<void()>& call) {
    IUiThread* ui = Services().UiThread;
    if (!ui)
        throw std::runtime_error("No user-interface thread to hand over to");
    bool reached = false;
    ui->InvokeBlocking([&] {
        if (Cancelled)
            return;
        reached = true;
        call();
    });
    return reached;
}

bool TDownThread::TTransfer::AskOnUiThread(std::string& userName, std::string& password,
                                           bool handInDownloadUser) {
    bool answer = false;
    std::string user;
    std::string pass;
    if (!FOwner.HandOver([&] {
            user = handInDownloadUser ? DownloadUserName() : std::string();
            pass.clear();
            answer = FOwner.AskForCredentials(user, pass);
        }))
        throw TTransferError(AbortMessage, 0);
    if (answer) {
        userName = user;
        password = pass;
    }
    return answer;
}

bool TDownThread::AskForCredentials(std::string& userName, std::string& password) {
    std::optional<std::string> saveError;
    const bool answered = AskDownloadCredentials(FServer, userName, password, saveError);
    if (saveError)
        ErrorText = *saveError;
    return answered;
}

void TDownThread::Finish() {
    IUiThread* ui = Services().UiThread;
    if (!ui)
        return;
    const std::string& fileName = FSettings.FileName;
    bool removeFile = false;
    try {
        ui->InvokeBlocking([&] {
            // The handlers are let go here, on the UI thread, whatever they hold.
            const TFinishEvent finish = std::move(OnFinish);
            OnFinish = nullptr;
            OnWork = nullptr;
            OnWorkBegin = nullptr;
            if (Cancelled) {
                // The user's cancel of an installation removes this worker's file, and only this
                // worker's: a worker ending for another owner leaves its file alone.
                removeFile = !fileName.empty() && CancelRequested.exchange(false);
                return;
            }
            if (finish)
                finish(*this, ResultCode);
        });
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", error.what());
    }
    if (removeFile) {
        std::error_code error;
        std::filesystem::remove(fileName, error);
        if (error)
            LogError("uDownThread", "TDownThread.Execute", "Error deleting file after canceling update");
    }
}

std::size_t TDownThread::TTransfer::OnHeaderData(char* data, std::size_t size, std::size_t count,
                                                 void* self) {
    auto* transfer = static_cast<TTransfer*>(self);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    // Each response (a challenge, then the answer) brings a status line and ends with an empty line.
    if (line.starts_with("HTTP/")) {
        transfer->FStatusLine = std::string(line);
        transfer->FHeadersComplete = false;
    } else if (line.empty()) {
        transfer->FHeadersComplete = true;
    }
    return bytes;
}

std::size_t TDownThread::TTransfer::OnBodyData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<TTransfer*>(user);
    const std::size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    try {
        if (self->FOwner.FProtocol == TProtocol::HTTP) {
            // The body of an error, a challenge or a redirect is not the file.
            long status = 0;
            curl_easy_getinfo(self->FCurl.get(), CURLINFO_RESPONSE_CODE, &status);
            if (status < 200 || status >= 300)
                return bytes;
        }
        if (self->FOwner.FPaused) {
            // libcurl keeps the block and delivers it again once the progress callback unpauses;
            // a paused transfer does not count as stalled.
            self->FReceivePaused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->WriteBlock(data, bytes);
        return bytes;
    } catch (const TTransferError&) {
        self->FCallbackError = std::current_exception();
    } catch (const std::exception& error) {
        self->FCallbackError = std::make_exception_ptr(TTransferError(error.what(), 0));
    } catch (...) {
        self->FCallbackError = std::make_exception_ptr(TTransferError("Unknown error", 0));
    }
    return 0;
}

bool TDownThread::TTransfer::WithinLimits(std::int64_t received) {
    // Only the time the transfer could move counts: a pause for the user's answer is no slowness.
    const std::int64_t now = NowMs();
    if (!FOwner.FPaused && !FReceivePaused)
        FActiveMs += now - FLastProgressTick;
    FLastProgressTick = now;

    const TDownSettings& settings = FOwner.FSettings;
    if (settings.TimeLimitSeconds > 0 && FEarlierActiveMs + FActiveMs > settings.TimeLimitSeconds * 1000LL) {
        FCallbackError = std::make_exception_ptr(TTransferError(
            "Operation timed out after " + std::to_string(settings.TimeLimitSeconds) + " seconds", 0, true));
        return false;
    }
    if (settings.MinimumSpeed <= 0 || settings.MinimumSpeedSeconds <= 0)
        return true;
    // What arrived over the last MinimumSpeedSeconds of transfer time, from samples about a second
    // apart: an average, so that a server sending a byte now and then cannot keep it going.
    const std::int64_t window = settings.MinimumSpeedSeconds * 1000LL;
    if (FActiveMs - FSpeedSamples.back().first >= 1000)
        FSpeedSamples.emplace_back(FActiveMs, received);
    while (FSpeedSamples.size() > 1 && FSpeedSamples[1].first <= FActiveMs - window)
        FSpeedSamples.pop_front();
    const auto& [since, receivedThen] = FSpeedSamples.front();
    if (FActiveMs - since >= window &&
        received - receivedThen < settings.MinimumSpeed * settings.MinimumSpeedSeconds) {
        FCallbackError = std::make_exception_ptr(
            TTransferError("Operation too slow. Less than " + std::to_string(settings.MinimumSpeed) +
                               " bytes/sec transferred the last " +
                               std::to_string(settings.MinimumSpeedSeconds) + " seconds",
                           0));
        return false;
    }
    return true;
}

int TDownThread::TTransfer::OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* self = static_cast<TTransfer*>(user);
    if (self->FOwner.Cancelled)
        return 1;
    if (!self->WithinLimits(static_cast<std::int64_t>(received)))
        return 1;
    // libcurl runs this callback about once a second while the transfer is paused; unpausing from
    // another thread is not allowed, so the worker resumes itself here.
    if (self->FReceivePaused && !self->FOwner.FPaused) {
        self->FReceivePaused = false;
        // The held-back block reaches the write callback before curl_easy_pause returns; an error
        // it raised ends the attempt.
        if (curl_easy_pause(self->FCurl.get(), CURLPAUSE_CONT) != CURLE_OK || self->FCallbackError)
            return 1;
    }
    return 0;
}

} // namespace cv
