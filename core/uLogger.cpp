/*
 * Keeps one process-wide log, created lazily under a once flag that Logger and CloseLogger share,
 * so whichever runs first decides whether the file is emptied. Each Write takes the lock and
 * checks the state and threshold. It then opens the file for append, writes one timestamped line
 * ending in CRLF and closes the file.
 */
#include "core/uLogger.h"

#include "core/IClock.h"
#include "core/IMessageBox.h"
#include "core/uPaths.h"
#include "core/uServices.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

namespace cv {
namespace {

// Timestamps come from the clock service when one is registered, otherwise from the system clock,
// so lines can be written before services exist.
TDateTime LocalNow() {
    if (const IClock* clock = Services().Clock)
        return clock->Now();
    return TDateTime::LocalNow();
}

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::optional<TLogger>& TheLogger() {
    static std::optional<TLogger> logger; // never destroyed before exit: workers may still hold it
    return logger;
}

std::once_flag& LoggerCreated() {
    static std::once_flag once;
    return once;
}

} // namespace

std::string TLogger::LevelName(std::uint8_t level) {
    switch (level) {
    case llDebug:
        return "DEBUG";
    case llInfo:
        return "INFO";
    case llWarning:
        return "WARNING";
    case llError:
        return "ERROR";
    default:
        // Unknown levels show as LEVEL and the number, such as LEVEL7.
        return "LEVEL" + std::to_string(level);
    }
}

TLogger::TLogger(std::string path) : FPath(std::move(path)) {
    std::string error;
    // Opening with "wb" truncates an existing file; the handle is closed at once because each
    // Write reopens the file.
    if (std::FILE* file = std::fopen(FPath.c_str(), "wb"))
        std::fclose(file);
    else
        error = std::strerror(errno);
    if (!error.empty() && Services().MessageBox)
        Services().MessageBox->Show("Fatal error initializing log system: " + error, {}, TMsgIcon::None,
                                    TMsgButtons::Ok);
}

void TLogger::Write(std::uint8_t level, const std::string& text) {
    std::lock_guard guard(FLock);
    // The threshold is compared as a number, so a threshold of 4 or more drops every named level.
    if (FState != TState::Open || level < FThreshold)
        return;
    // The deleter closes the file on every return path below.
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(FPath.c_str(), "ab"));
    if (!file)
        return;
    // Each line is the ToString timestamp, the level name in brackets, a tab, the text and CRLF.
    const std::string line = LocalNow().ToString() + " [" + LevelName(level) + "]\t" + text + "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
        return;
    if (FForceFlush)
        std::fflush(file.get());
}

void TLogger::Close() {
    std::lock_guard guard(FLock);
    FState = TState::Closed;
}

TLogger& Logger() {
    std::call_once(LoggerCreated(), [] { TheLogger().emplace(AppPaths().LogFilePath); });
    return *TheLogger();
}

void CloseLogger() {
    // Closing a log that was never opened must not create (and empty) the file.
    std::call_once(LoggerCreated(), [] { TheLogger().emplace(TLogger::TClosedTag{}); });
    TheLogger()->Close();
}

void LogError(const std::string& unit, const std::string& routine, const std::string& message) {
    Logger().Error(unit + "." + routine + ": " + message);
}

} // namespace cv
