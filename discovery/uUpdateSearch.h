// The update search: decides when the updater looks for updates, fetches the update description
// document into UpdateDocumentPath with a download worker, turns it into the list of installable
// updates and tells its owner when a check starts and ends. The cached document gives the list of the
// last check at start-up without network access.
//
// Threads: UI thread only. The worker's completion reaches OnThreadFinish through the worker's
// hand-over to the UI thread, so nothing here runs concurrently.
//
// Errors: a failed check ends with LastCheckSucceeded false and LastError set (translated); it is
// logged, never thrown. GetUpdates lets errors of its refresh step reach the caller.
//
// Time, timer, connection test and installer come from Services(): Clock, Timers, System, Installer.
#pragma once

#include "discovery/uProductInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cv {

class ITimer;
class TDownThread;
class TXMLProductList;

class TUpdateSearch {
public:
    using TStartedEvent = std::function<void(TUpdateSearch& sender)>;
    // Notify is always true when the search raises it.
    using TFinishedEvent =
        std::function<void(TUpdateSearch& sender, const TProductInfoArray& products, bool notify)>;

    // Creates the timer (not running); the owner's first SetActive gives it its interval.
    TUpdateSearch();
    // Releases the timer and the list. A running worker is cancelled so that its late completion
    // cannot reach the destroyed search.
    ~TUpdateSearch();
    TUpdateSearch(const TUpdateSearch&) = delete;
    TUpdateSearch& operator=(const TUpdateSearch&) = delete;

    // Starts a check unless one is running.
    void CheckNow();
    // Ends the running check at once as cancelled; the worker's late completion is ignored.
    void Cancel();
    // Allows or stops scheduled checks.
    void SetActive(bool value);
    // The current list of installable updates, freshly filtered. At the first call of a run (before
    // any check ended) it reads the cached document, once (or drops it when it belongs to another
    // Docstore user). The records are
    // read and checked again only when the installer's records or the settings store changed since
    // they were last checked (by any process), or the clock went back; otherwise the list is
    // returned as it stands, so calling this often costs little.
    TProductInfoArray GetUpdates();

    bool Busy() const { return FBusy; }
    bool LastCheckSucceeded() const { return FLastCheckSucceeded; }
    const std::string& LastError() const { return FLastError; }
    bool Active() const { return FActive; }
    const TProductInfoArray& Products() const { return FProducts; }
    // The worker of the running check; nothing while idle.
    const std::shared_ptr<TDownThread>& DownThread() const { return FDownThread; }

    TFinishedEvent OnFinished;
    TStartedEvent OnStarted;

    // The steps of a check and of the schedule. Owners use the operations above; tests call these
    // directly.

    // Milliseconds until the next scheduled check; 0 when automatic checks are off.
    std::uint32_t NextCheckInterval();
    // Reads the document at path into list; false (with LastError set and list empty) when it is
    // missing or cannot be read. A document that cannot be read is deleted.
    bool GetProducts(const std::string& path, TProductInfoArray& list);
    // The record is newer than what is installed, not skipped, released and its requirement holds.
    bool IsInstallable(const TProductInfo& record) const;

private:
    void OnTimer();
    void TerminateDownThread();
    // The end of every check. sender is the worker that delivered resultCode, or nothing when the
    // search ends the check itself (no connection, no server, worker not started, cancel).
    void OnThreadFinish(TDownThread* sender, std::int32_t resultCode);
    // Builds the list from the document's products (GetProducts' step after a successful read).
    TProductInfoArray BuildList(const TXMLProductList& products);
    // BuildList's records, appended to list.
    void BuildRecords(const TXMLProductList& products, TProductInfoArray& list);
    // Runs fn with the settings store read as one snapshot.
    static void ReadingTheStore(const std::function<void()>& fn);

    // What the records' checks read besides the records: the installer's records, the settings
    // store (the skipped updates) and the time. While the stamps stay and time goes forward, every
    // listed record would pass its check again.
    struct TCheckStamp {
        std::int64_t Installer = 0;
        std::int64_t Settings = 0;
        TDateTime Time;
    };
    // Nothing when a service cannot tell whether it changed.
    static std::optional<TCheckStamp> CurrentCheckStamp();

    std::string FLastError;
    bool FBusy = false;
    std::unique_ptr<ITimer> FTimer;
    TProductInfoArray FProducts;
    // The worker of the running check. Held while it runs; the worker also holds itself and ends
    // on its own.
    std::shared_ptr<TDownThread> FDownThread;
    bool FActive = false;
    bool FLastCheckSucceeded = true;
    // The cached document was read in this run, or a check ended: GetUpdates does not read it again.
    bool FCachedDocumentRead = false;
    // When FProducts was last read and checked; nothing: check it again at the next GetUpdates.
    std::optional<TCheckStamp> FCheckedAt;
};

} // namespace cv
