#include "transfer/uDownThread.h"

#include "core/ICredentialsPrompt.h"
#include "core/IUiThread.h"
#include "core/uConfig.h"
#include "core/uCrackURL.h"
#include "core/uCredentialsPromptLock.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uTranslate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace cv {

// A failed attempt: the message that ends up in ErrorText and the log, and the HTTP status the
// client saw last (0 when there was none).
struct TDownThread::TTransferError : std::runtime_error {
    TTransferError(const std::string& message, long status) : std::runtime_error(message), Status(status) {}
    long Status;
};

namespace {

constexpr const char* ClientQuery = "?client=com.calvarin.updater.olcv1";
constexpr const char* AbortMessage = "Operation aborted";
constexpr const char* AnonymousFtpPassword = "cvupdater@calvarin.invalid";
constexpr const char* ServerPromptMessage =
    "The server %s requires authentication. Please provide your credentials.";
// Remembered credentials without a user name are stored under this text.
constexpr const char* EmptyUserNameText = "User name:";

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

// The FTP address: the URL's host, port and path; neither its credentials nor its query.
std::string FtpURL(const std::string& url) {
    TCurlUrl handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        throw std::runtime_error("Invalid FTP URL");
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

std::shared_ptr<TDownThread> TDownThread::Create(const std::string& url) {
    return std::make_shared<TDownThread>(TToken{}, url);
}

TDownThread::TDownThread(TToken, const std::string& url) : FURL(url) {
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

    FCurl.reset(curl_easy_init());
    if (!FCurl)
        throw std::runtime_error("libcurl could not create a transfer handle");
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FCurlError);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TDownThread::OnBodyData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TDownThread::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, ReceiveBufferSize);

    // Peer and host name are verified against the system's CA store unless an administrator
    // switched that off for a private server.
    const TConfig& config = Config();
    FInsecureTls = config.insecuretls;
    if (FInsecureTls) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    if (FProtocol == TProtocol::HTTP) {
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TDownThread::OnHeaderData);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH,
                         static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
        // The proxy comes from the settings only, never from the environment.
        if (config.updateuseproxy) {
            curl_easy_setopt(curl, CURLOPT_PROXY, config.updateproxyurl.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
            if (config.updateproxyport > 0)
                curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(config.updateproxyport));
            curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
            if (config.updateuseproxyauth) {
                curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
                curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, config.updateproxyusername.c_str());
                curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, config.updateproxypassword.c_str());
            }
        } else {
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }
    } else {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        // Each transfer logs in anew and ends with QUIT.
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
}

TDownThread::~TDownThread() = default;

void TDownThread::Start() {
    FProductVersion = Config().productversion;
    curl_easy_setopt(FCurl.get(), CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(FCurl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(FCurl.get(), CURLOPT_LOW_SPEED_TIME, StallSeconds);
    if (!TrustedCertificates.empty())
        curl_easy_setopt(FCurl.get(), CURLOPT_CAINFO, TrustedCertificates.c_str());
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

void TDownThread::Execute() {
    const std::string versionPart = "&version=" + FProductVersion;
    try {
        if (!FileName.empty()) {
            // An existing file is overwritten in place, not truncated on opening: see RewindFile.
            FFile.reset(std::fopen(FileName.c_str(), "r+b"));
            if (FFile) {
                std::error_code sizeError;
                const std::uintmax_t size = std::filesystem::file_size(FileName, sizeError);
                FFileSize = sizeError ? INT64_MAX : static_cast<std::int64_t>(size);
            } else {
                FFile.reset(std::fopen(FileName.c_str(), "wb"));
            }
            if (!FFile)
                throw std::runtime_error("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
            FSizeLimit = FileName == AppPaths().UpdateDocumentPath ? UpdateDocumentSizeLimit : 0;
            if (FInsecureTls)
                Logger().Warning(
                    "TLS certificate verification is off (insecuretls): the identity of the server "
                    "of " +
                    FURL + " is not checked.");
            if (FProtocol == TProtocol::HTTP)
                ExecuteHttp(versionPart);
            else
                ExecuteFtp();
            // A stale file that no attempt got to rewrite is left empty, as a new one would be.
            TrimFile();
        }
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", "Error getting " + FURL + ": " + error.what());
        ErrorText = error.what();
    }
    FFile.reset();
    // What was received of an oversized document is not kept under the document's name.
    if (FSizeLimitHit && ResultCode == 0) {
        std::error_code ignored;
        std::filesystem::remove(FileName, ignored);
    }
    Finish();
}

void TDownThread::ExecuteHttp(const std::string& versionPart) {
    const std::string requestURL = RequestURL(FURL + ClientQuery + versionPart);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ErrorText.clear();
        long status = 0;
        std::string message;
        try {
            curl_easy_setopt(FCurl.get(), CURLOPT_IPRESOLVE,
                             PreferIPv6 ? static_cast<long>(CURL_IPRESOLVE_V6)
                                        : static_cast<long>(CURL_IPRESOLVE_V4));
            PerformHttp(requestURL);
            return;
        } catch (const TTransferError& error) {
            status = error.Status;
            message = error.what();
        } catch (const std::exception& error) {
            message = error.what();
        }
        if (status == 401 || status == 407) {
            // The next attempt asks anew instead of offering the refused credentials again.
            ClearRequestCredentials();
            if (!FServer.empty())
                ClearCredentials(FServer);
        }
        LogError("uDownThread", "Execute", "Error getting " + FURL + ": " + message);
        ErrorText = message;
    }
}

void TDownThread::PerformHttp(const std::string& requestURL) {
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
        if (rc != CURLE_OK)
            throw TTransferError(FCurlError[0] ? FCurlError : curl_easy_strerror(rc), status);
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
    if (FWritten > FReported)
        ReportWork();
    ResultCode = static_cast<std::int32_t>(status);
}

void TDownThread::ExecuteFtp() {
    TURLComponents parts;
    if (!CrackURL(FURL, parts))
        return;
    const std::string url = FtpURL(FURL);
    // IPv6 is chosen for HTTP transfers only.
    curl_easy_setopt(FCurl.get(), CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));

    std::string anonymousError;
    try {
        PerformFtp(url, "anonymous", AnonymousFtpPassword);
        ResultCode = 200;
        return;
    } catch (const std::exception& error) {
        anonymousError = error.what();
    }

    // The login with credentials: not after a cancel, and not when the user declined to give any.
    try {
        if (Cancelled)
            throw TTransferError(AbortMessage, 0);
        std::string user;
        std::string password;
        if (!AskOnUiThread(user, password, false))
            throw TTransferError(anonymousError, 0);
        PerformFtp(url, user, password);
        ResultCode = 200;
    } catch (const std::exception& error) {
        LogError("uDownThread", "Execute", "Error getting " + FURL + ": " + error.what());
        ErrorText = error.what();
    }
}

void TDownThread::PerformFtp(const std::string& ftpURL, const std::string& user,
                             const std::string& password) {
    CURL* curl = FCurl.get();
    curl_easy_setopt(curl, CURLOPT_URL, ftpURL.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    const CURLcode rc = Perform();
    if (rc != CURLE_OK)
        throw TTransferError(FCurlError[0] ? FCurlError : curl_easy_strerror(rc), 0);
    if (!FTotalAnnounced)
        AnnounceTotal();
    if (FWritten > FReported)
        ReportWork();
}

CURLcode TDownThread::Perform() {
    RewindFile();
    FTotalAnnounced = false;
    FWritten = 0;
    FReported = 0;
    FLastReportTick = NowMs();
    FStatusLine.clear();
    FCallbackError = nullptr;
    FCurlError[0] = '\0';
    const CURLcode rc = curl_easy_perform(FCurl.get());
    TrimFile();
    if (FCallbackError)
        std::rethrow_exception(std::exchange(FCallbackError, nullptr));
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        throw TTransferError(AbortMessage, 0);
    return rc;
}

// Each attempt writes the file from its start. It is not truncated to zero for that: ext4 writes a
// file back as it is closed once it was truncated to zero length, which would stall the worker for
// the whole file. A longer earlier attempt's tail is cut off once the attempt ends instead.
void TDownThread::RewindFile() {
    if (!FFile)
        return;
    std::fflush(FFile.get());
    std::rewind(FFile.get());
}

void TDownThread::TrimFile() {
    if (!FFile || FFileSize <= FWritten)
        return;
    std::fflush(FFile.get());
    std::error_code error;
    std::filesystem::resize_file(FileName, static_cast<std::uintmax_t>(FWritten), error);
    if (error)
        throw TTransferError("Error writing file \"" + FileName + "\": " + error.message(), 0);
    FFileSize = FWritten;
}

void TDownThread::AnnounceTotal() {
    FTotalAnnounced = true;
    curl_off_t length = -1;
    curl_easy_getinfo(FCurl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::int64_t total = length > 0 ? length : 0;
    // FTP: libcurl asked SIZE before the retrieval; when that gave no size the total is -1, except
    // for the update description document, whose size nobody shows.
    if (FProtocol == TProtocol::FTP && length <= 0 && !EqualsNoCase(FUrlPath, "/update.xml"))
        total = length;
    if (FSizeLimit > 0 && total > FSizeLimit) {
        FSizeLimitHit = true;
        throw TTransferError("The update description document is larger than 64 MiB; it was not downloaded.",
                             0);
    }
    WorkCountMax = total;
    if (!HandOver([&] {
            if (OnWorkBegin)
                OnWorkBegin(*this, total);
        }))
        throw TTransferError(AbortMessage, 0);
}

void TDownThread::WriteBlock(const char* data, std::size_t size) {
    if (!FTotalAnnounced)
        AnnounceTotal();
    if (FSizeLimit > 0 && FWritten + static_cast<std::int64_t>(size) > FSizeLimit) {
        FSizeLimitHit = true;
        FWritten = 0;
        throw TTransferError("The update description document is larger than 64 MiB; it was not downloaded.",
                             0);
    }
    if (std::fwrite(data, 1, size, FFile.get()) != size)
        throw TTransferError("Error writing file \"" + FileName + "\": " + std::strerror(errno), 0);
    FWritten += static_cast<std::int64_t>(size);
    FFileSize = std::max(FFileSize, FWritten);
    if (NowMs() - FLastReportTick >= ReportIntervalMs)
        ReportWork();
}

void TDownThread::ReportWork() {
    FReported = FWritten;
    FLastReportTick = NowMs();
    const std::int64_t done = FWritten;
    WorkCount = done;
    if (!HandOver([&] {
            if (OnWork)
                OnWork(*this, done);
        }))
        throw TTransferError(AbortMessage, 0);
}

void TDownThread::ClearRequestCredentials() {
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

bool TDownThread::AskOnUiThread(std::string& userName, std::string& password, bool prefillDocstoreUser) {
    bool answer = false;
    std::string user;
    std::string pass;
    if (!HandOver([&] {
            user = prefillDocstoreUser ? Config().docstore.username : std::string();
            pass.clear();
            answer = AskForCredentials(user, pass);
        }))
        throw TTransferError(AbortMessage, 0);
    if (answer) {
        userName = user;
        password = pass;
    }
    return answer;
}

bool TDownThread::AskForCredentials(std::string& userName, std::string& password) {
    std::lock_guard lock(CredentialsPromptLock());
    const bool handedInName = !userName.empty();
    // Without a server key there is nothing to look up or remember: an empty key would name every
    // server's cached credentials at once.
    if (!FServer.empty() && LoadCredentials(FServer, userName, password))
        return true;
    ICredentialsPrompt* prompt = Services().CredentialsPrompt;
    if (!prompt)
        return false;
    const std::optional<TCredentialsAnswer> answer = prompt->Ask(TCredentialsRequest{
        ServerPromptMessage, FServer, handedInName ? Config().docstore.username : std::string()});
    if (!answer)
        return false;
    userName = answer->UserName;
    password = answer->Password;
    if (answer->Remember && !FServer.empty()) {
        if (userName.empty())
            userName = gettext(EmptyUserNameText);
        try {
            SaveCredentials(FServer, userName, password);
        } catch (const std::exception& error) {
            LogError("uDownThread", "AskForCredentials",
                     std::string("Error saving credentials: ") + error.what());
            ErrorText = error.what();
        }
    }
    return true;
}

void TDownThread::Finish() {
    IUiThread* ui = Services().UiThread;
    if (!ui)
        return;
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
                removeFile = !FileName.empty() && CancelRequested.exchange(false);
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
        std::filesystem::remove(FileName, error);
        if (error)
            LogError("uDownThread", "TDownThread.Execute", "Error deleting file after canceling update");
    }
}

std::size_t TDownThread::OnHeaderData(char* data, std::size_t size, std::size_t count, void* self) {
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        static_cast<TDownThread*>(self)->FStatusLine = std::string(line);
    }
    return bytes;
}

std::size_t TDownThread::OnBodyData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<TDownThread*>(user);
    const std::size_t bytes = size * count;
    if (bytes == 0)
        return 0;
    try {
        if (self->FProtocol == TProtocol::HTTP) {
            // The body of an error, a challenge or a redirect is not the file.
            long status = 0;
            curl_easy_getinfo(self->FCurl.get(), CURLINFO_RESPONSE_CODE, &status);
            if (status < 200 || status >= 300)
                return bytes;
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

int TDownThread::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TDownThread*>(self)->Cancelled ? 1 : 0;
}

} // namespace cv
