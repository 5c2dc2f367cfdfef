#include "discovery/uUpdateSearch.h"

#include "core/IClock.h"
#include "core/ITimer.h"
#include "core/uConfig.h"
#include "core/uDeleteFiles.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "core/uUpgradeCodes.h"
#include "discovery/uVersions.h"
#include "discovery/uXMLProducts.h"
#include "platform/IInstaller.h"
#include "platform/IRegistry.h"
#include "platform/ISystem.h"
#include "transfer/uDownSettings.h"
#include "transfer/uDownThread.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>

namespace cv {
namespace {

constexpr std::int64_t MsPerHour = 3'600'000;
constexpr std::int64_t MsPerDay = 24 * MsPerHour;
// A check that is already due starts this long after the timer was armed.
constexpr std::uint32_t DueDelayMs = 10'000;
// Within this time after the machine started every scheduled check waits this long, so that the
// network and the desktop are up first.
constexpr std::uint32_t StartupDelayMs = 120'000;

// Timer intervals are unsigned 32-bit milliseconds: a negative span never fires, a span beyond the
// range waits as long as the timer can.
std::uint32_t ToInterval(std::int64_t ms) {
    if (ms <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

// The schedule's step after the last check; nothing for a schedule value out of range.
std::optional<std::int64_t> ScheduleStepMs(std::uint8_t interval, bool testmode) {
    switch (interval) {
    case 0:
        return testmode ? MsPerHour : MsPerDay;
    case 1:
        return testmode ? 3 * MsPerHour : 3 * MsPerDay;
    case 2:
        return testmode ? 7 * MsPerHour : 7 * MsPerDay;
    default:
        return std::nullopt;
    }
}

// The short date and long time of the log's schedule line, always "dd.mm.yyyy hh:nn:ss" (24-hour
// clock): the log is read by administrators across locales, so it does not follow the user's one.
std::string ShortDateLongTime(TDateTime time) {
    const TDateTimeParts p = time.Decode();
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour,
                  p.Minute, p.Second);
    return buffer;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

TUpdateSearch::TUpdateSearch() : FTimer(RequiredService(Services().Timers, "Timers").CreateTimer()) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this] { OnTimer(); });
}

TUpdateSearch::~TUpdateSearch() {
    // The worker is left to end on its own, but it must not deliver its result to a search that no
    // longer exists.
    TerminateDownThread();
}

std::uint32_t TUpdateSearch::NextCheckInterval() {
    const TConfig& config = Config();
    if (!config.automaticupdate) {
        Logger().Debug("Automatic update checks are disabled.");
        return 0;
    }
    IClock& clock = *Services().Clock;
    const TDateTime now = clock.Now();
    std::uint32_t interval = 0;
    if (!FLastCheckSucceeded && config.lastupdatecheck.Value() != 0) {
        interval = ToInterval(static_cast<std::int64_t>(config.retryinterval) * 60'000);
    } else {
        const std::optional<std::int64_t> step = ScheduleStepMs(config.updatecheckinterval, config.testmode);
        const TDateTime due = step ? config.lastupdatecheck.AddMilliseconds(*step) : TDateTime(0);
        interval = now >= due ? DueDelayMs : ToInterval(TDateTime::MillisecondsBetween(now, due));
        if (clock.TickCount() < StartupDelayMs)
            interval = StartupDelayMs;
    }
    Logger().Debug("Performing next check at " + ShortDateLongTime(now.AddMilliseconds(interval)) + ".");
    return interval;
}

void TUpdateSearch::SetActive(bool value) {
    // Before the first check ever made the search counts as inactive, so that every activation
    // arms the timer anew.
    const bool current = FActive && Config().lastupdatecheck.Value() != 0;
    if (value == current)
        return;
    FActive = value;
    if (Config().automaticupdate && FActive) {
        FTimer->SetInterval(NextCheckInterval());
        FTimer->SetEnabled(true);
    } else {
        FTimer->SetEnabled(false);
    }
}

void TUpdateSearch::OnTimer() {
    FTimer->SetEnabled(false);
    CheckNow();
}

void TUpdateSearch::CheckNow() {
    if (FBusy)
        return;
    FTimer->SetEnabled(false);
    TerminateDownThread();

    FBusy = true;
    FLastCheckSucceeded = true;
    FLastError.clear();
    if (OnStarted)
        OnStarted(*this);

    const TConfig& config = Config();
    if (!RequiredService(Services().System, "System").IsConnected()) {
        Logger().Warning("Don't have no internet connection, update  check delayed for " +
                         std::to_string(config.retryinterval) + " minutes.");
        OnThreadFinish(nullptr, -1);
        return;
    }
    if (config.updateserverurl.empty()) {
        Logger().Warning("No update server defined.");
        FLastError = gettext("No update server defined.");
        OnThreadFinish(nullptr, -1);
        return;
    }

    Logger().Info("About to load update information from " + config.updateserverurl);
    try {
        FDownThread = TDownThread::Create(config.updateserverurl,
                                          DownSettingsFromConfig(AppPaths().UpdateDocumentPath));
        FDownThread->OnFinish = [this](TDownThread& sender, std::int32_t resultCode) {
            // Only the worker of the running check may end it.
            if (FBusy && FDownThread.get() == &sender)
                OnThreadFinish(&sender, resultCode);
        };
        FDownThread->Start();
    } catch (const std::exception& error) {
        FDownThread.reset(); // it never ran
        LogError("uUpdateSearch", "CheckNow", std::string("Error starting download thread: ") + error.what());
        OnThreadFinish(nullptr, -1);
    }
}

void TUpdateSearch::Cancel() {
    if (!FBusy)
        return;
    if (FDownThread)
        FDownThread->Cancelled = true;
    OnThreadFinish(nullptr, -1);
}

void TUpdateSearch::TerminateDownThread() {
    // A cancelled worker stops at its next hand-over or progress report, delivers nothing more and
    // frees itself; nothing here can fail.
    if (!FDownThread)
        return;
    FDownThread->Cancelled = true;
    FDownThread.reset();
}

void TUpdateSearch::OnThreadFinish(TDownThread* sender, std::int32_t resultCode) {
    const TConfig& config = Config();
    const std::string& path = AppPaths().UpdateDocumentPath;
    // The worker's error text may be read only while it hands its result over: at any other time
    // the worker may be writing it.
    const std::string workerError = sender ? sender->ErrorText : std::string();
    const std::int32_t status = sender ? sender->StatusCode.load() : 0;

    bool success = true;
    if (!FDownThread) {
        if (FLastError.empty()) {
            Logger().Error("Error downloading " + config.updateserverurl + ": download thread not started");
            FLastError = gettext("Unknown error.");
        }
        success = false;
    } else if (resultCode == -1) {
        FLastError = !workerError.empty() ? workerError : gettext("Download cancelled.");
        success = false;
    } else if (resultCode != 200) {
        // The status the server really answered with (a redirect, an error); the worker's
        // ResultCode stays 0 for every failure.
        const std::int32_t answered = status != 0 ? status : resultCode;
        LogError("uUpdateSearch", "OnThreadFinish",
                 "Error downloading " + config.updateserverurl +
                     (answered != 0 ? ", response was: HTTP " + std::to_string(answered)
                                    : std::string(", no response was received")));
        // A failed check always says why.
        FLastError = !workerError.empty() ? workerError : gettext("Unknown error.");
        success = false;
    } else if (!FileExists(path)) {
        LogError("uUpdateSearch", "OnThreadFinish", "File not found: " + path);
        FLastError = !workerError.empty() ? workerError : gettext("Update info file not found");
        success = false;
    } else {
        // Taken before the records are read, so that a change made while they are gives a new check.
        const std::optional<TCheckStamp> stamp = CurrentCheckStamp();
        TProductInfoArray list;
        success = GetProducts(path, list);
        FProducts = std::move(list);
        FCheckedAt = stamp;
    }

    if (success) {
        FLastError.clear();
        FLastCheckSucceeded = true;
    } else {
        FProducts.clear();
        FCheckedAt.reset();
        FLastCheckSucceeded = false;
    }
    // From now on the list is this check's: a failed check keeps the previous document for the
    // next run, not for this one.
    FCachedDocumentRead = true;
    SaveLastCheckTime(RequiredService(Services().Clock, "Clock").Now());
    FTimer->SetInterval(NextCheckInterval());
    FTimer->SetEnabled(true);
    FBusy = false;
    FDownThread.reset();
    if (OnFinished)
        OnFinished(*this, FProducts, true);
}

bool TUpdateSearch::GetProducts(const std::string& path, TProductInfoArray& list) {
    list.clear();
    if (!FileExists(path)) {
        Logger().Error("Error loading update info from \"" + path + "\": File not found.");
        FLastError = gettext("Update info file not found");
        return false;
    }

    std::optional<TXMLProductList> products;
    try {
        products = LoadProductList(path);
    } catch (const std::exception& error) {
        LogError("uUpdateSearch", "GetProducts",
                 "Error creating update info document from " + path + ": " + error.what());
        FLastError = gettext("Error getting update info");
        // The next start must not read it again.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        Logger().Debug("Removed errorneous update info document.");
        return false;
    }

    try {
        list = BuildList(*products);
    } catch (const std::exception& error) {
        LogError("uUpdateSearch", "GetProducts",
                 std::string("Error parsing update info document: ") + error.what());
        list.clear();
        FLastError = gettext("Error reading update info");
        return false;
    }
    return true;
}

TProductInfoArray TUpdateSearch::BuildList(const TXMLProductList& products) {
    const int count = products.Count();
    Logger().Info("Found " + std::to_string(count) + " possible updates.");
    TProductInfoArray list;
    ReadingTheStore([&] { BuildRecords(products, list); });
    Logger().Info("Identified " + std::to_string(list.size()) + " installable updates.");
    return list;
}

void TUpdateSearch::BuildRecords(const TXMLProductList& products, TProductInfoArray& list) {
    // The position in list of each listed upgrade code (exact text), so that finding a duplicate
    // does not cost a pass over the list.
    const int count = products.Count();
    std::unordered_map<std::string, std::size_t> positions;
    positions.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const TXMLProduct product = products.Product(index);
        // An error in one product costs that product only.
        try {
            auto record = std::make_shared<TProductInfo>(product);
            Logger().Debug("Checking " + record->Name + " " + record->UpgradeCode + "...");
            if (!IsInstallable(*record)) {
                Logger().Debug("... done, skipping.");
                continue;
            }
            const auto listed = positions.find(record->UpgradeCode);
            if (listed != positions.end()) {
                std::shared_ptr<TProductInfo>& first = list[listed->second];
                if (CompareVersions(first->Version, record->Version) == VersionOrder::SecondNewer) {
                    first = std::move(record);
                    Logger().Debug("... done, can be installed, removing older version from list.");
                } else {
                    Logger().Debug("... done, greater version is already in list.");
                }
            } else if (record->UpgradeCode == OwnUpgradeCode) {
                // The self-update is installed alone and ends the updater: whatever else the
                // document offers waits for the next run.
                list.assign(1, std::move(record));
                Logger().Debug("... done, can be installed, must be installed solely.");
                break;
            } else {
                positions.emplace(record->UpgradeCode, list.size());
                list.push_back(std::move(record));
                Logger().Debug("... done, can be installed.");
            }
        } catch (const std::exception& error) {
            LogError("uUpdateSearch", "GetProducts",
                     std::string("Error creating product info from xml: ") + error.what());
        }
    }
}

void TUpdateSearch::ReadingTheStore(const std::function<void()>& fn) {
    // The records' reads of installed versions, requirements and skipped updates come from one
    // snapshot of the store: as if the list were made at one moment, without a transaction per
    // read.
    if (IRegistry* registry = Services().Registry)
        registry->RunInReadTransaction(fn);
    else
        fn();
}

bool TUpdateSearch::IsInstallable(const TProductInfo& record) const {
    if (!record.InstalledVersion.empty() &&
        CompareVersions(record.InstalledVersion, record.Version) != VersionOrder::SecondNewer)
        return false;
    if (IsSkipped(record))
        return false;
    // A release day counts from its midnight.
    if (record.ReleaseDate.Value() != 0 &&
        RequiredService(Services().Clock, "Clock").Now() < record.ReleaseDate)
        return false;
    return record.RequirementMet;
}

TProductInfoArray TUpdateSearch::GetUpdates() {
    const TConfig& config = Config();
    const TAppPaths& paths = AppPaths();
    // While a check runs, the worker is writing the document: it is neither read nor dropped then.
    // The cached document gives the list once per run: a list that came out empty, or was dropped
    // by a failed check, must not make every later call parse the document again.
    if (FProducts.empty() && !FBusy && !FCachedDocumentRead && FileExists(paths.UpdateDocumentPath)) {
        FCachedDocumentRead = true;
        if (config.savedusername == config.docstore.username) {
            Logger().Debug("About to parse existing update info document at " + paths.UpdateDocumentPath);
            const std::optional<TCheckStamp> stamp = CurrentCheckStamp();
            TProductInfoArray list;
            GetProducts(paths.UpdateDocumentPath, list);
            FProducts = std::move(list);
            FCheckedAt = stamp;
            // Every record was read and checked just now.
            return FProducts;
        }
        // The document and the packages of the last run belong to the user saved at the last Quit.
        DiscardCachedDownloads();
    }
    if (FProducts.empty())
        return {};

    // Installed, skipped or no longer required updates leave the list without a new download. What
    // decides that lives in the installer's records, the settings store and the clock: while none of
    // them changed, the records would pass as they did.
    const std::optional<TCheckStamp> stamp = CurrentCheckStamp();
    if (FCheckedAt && stamp && stamp->Installer == FCheckedAt->Installer &&
        stamp->Settings == FCheckedAt->Settings && stamp->Time >= FCheckedAt->Time)
        return FProducts;
    FCheckedAt.reset(); // an error below leaves the list to be checked again
    TProductInfoArray kept;
    ReadingTheStore([&] {
        for (const auto& record : FProducts) {
            record->Update();
            if (IsInstallable(*record))
                kept.push_back(record);
        }
    });
    FProducts = std::move(kept);
    FCheckedAt = stamp;
    return FProducts;
}

std::optional<TUpdateSearch::TCheckStamp> TUpdateSearch::CurrentCheckStamp() {
    const TServices& services = Services();
    if (!services.Installer || !services.Registry || !services.Clock)
        return std::nullopt;
    try {
        const std::optional<std::int64_t> installer = services.Installer->ChangeStamp();
        const std::optional<std::int64_t> settings = services.Registry->ChangeStamp(THive::CurrentUser);
        if (!installer || !settings)
            return std::nullopt;
        return TCheckStamp{*installer, *settings, services.Clock->Now()};
    } catch (const ERegistryError&) {
        return std::nullopt; // a store that cannot answer may have changed
    }
}

} // namespace cv
