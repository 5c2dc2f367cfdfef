// The updater's log: one plain-text file, emptied at the first line of a run, one line appended
// (open, append, close) per call under a lock. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace cv {

enum TLogLevel : std::uint8_t { llDebug = 0, llInfo = 1, llWarning = 2, llError = 3 };

class TLogger {
public:
    // Binds the log to path and empties the file; a failure shows "Fatal error initializing log
    // system: " and leaves a log whose lines are all dropped. Only the accessor and tests create one.
    explicit TLogger(std::string path);
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void Debug(const std::string& text) { Write(llDebug, text); }
    void Info(const std::string& text) { Write(llInfo, text); }
    void Warning(const std::string& text) { Write(llWarning, text); }
    void Error(const std::string& text) { Write(llError, text); }

    // Writes one line when level reaches the threshold. A line that cannot be written is dropped
    // silently; so is every line after the log was closed.
    void Write(std::uint8_t level, const std::string& text);

    static std::string LevelName(std::uint8_t level);

    // The setting loglevel: lines below it are not written; 4 and more silence the log.
    void SetThreshold(std::uint8_t level) { FThreshold = level; }
    std::uint8_t Threshold() const { return FThreshold; }
    // The setting logforceflush.
    void SetForceFlush(bool on) { FForceFlush = on; }

    // Shut-down: later lines are dropped and the file is never emptied again.
    void Close();

    // A log that drops every line (the accessor's answer once the log is closed before first use).
    struct TClosedTag {};
    explicit TLogger(TClosedTag) : FState(TState::Closed) {}

private:
    enum class TState { Open, Closed };

    std::mutex FLock;
    std::string FPath;
    TState FState = TState::Open;
    std::atomic<std::uint8_t> FThreshold{llInfo};
    std::atomic<bool> FForceFlush{false};
};

// The accessor: creates the log on the first call of the run, which binds it to LogFilePath and
// empties the file.
TLogger& Logger();
// Shut-down: flushes and closes the log. Later lines are dropped; the file is never emptied again.
void CloseLogger();

// Caught errors: an ERROR line "unit.routine: message".
void LogError(const std::string& unit, const std::string& routine, const std::string& message);

} // namespace cv
