/*
 * Qt-backed runtime services: UI-thread dispatch, a timer and a clock. InvokeBlocking lets another
 * thread run a function on this object's thread, wait for it, and get back any exception it
 * throws. The timer keeps its own enabled flag apart from QTimer's running state, so an interval
 * of 0 leaves it enabled but stopped.
 */
#include "ui/TQtRuntime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <ctime>

namespace cv {

TQtUiThread::TQtUiThread() = default;

bool TQtUiThread::IsUiThread() const {
    // thread() is the thread this object lives in.
    return QThread::currentThread() == thread();
}

void TQtUiThread::InvokeBlocking(const std::function<void()>& fn) {
    // On that thread a blocking queued call would deadlock, so fn runs directly.
    if (IsUiThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    // The lambda's reference captures stay valid only because this thread waits until the lambda
    // has run.
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                fn();
            } catch (...) {
                // An exception cannot cross the event loop, so it is stored here and rethrown on
                // the calling thread.
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TQtUiThread::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TQtTimer::TQtTimer() {
    FTimer.setInterval(1000);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        if (FHandler)
            FHandler();
    });
}

void TQtTimer::SetInterval(std::uint32_t ms) {
    // QTimer takes an int, so larger values are clamped to INT32_MAX ms (about 24.8 days).
    FTimer.setInterval(static_cast<int>(std::min<std::uint32_t>(ms, INT32_MAX)));
    // A new interval starts the period anew.
    if (FEnabled)
        Apply(true);
}

std::uint32_t TQtTimer::Interval() const {
    return static_cast<std::uint32_t>(FTimer.interval());
}

void TQtTimer::SetEnabled(bool enabled) {
    // Enabling an already enabled timer leaves its current period running. Disabling always stops
    // it.
    if (enabled && !FEnabled)
        Apply(true);
    else if (!enabled)
        Apply(false);
    // This records the request even when Apply kept an interval-0 timer stopped, so a later
    // positive SetInterval starts it.
    FEnabled = enabled;
}

bool TQtTimer::Enabled() const {
    return FEnabled;
}

void TQtTimer::Apply(bool run) {
    // A QTimer of interval 0 fires at every turn of the event loop; ours never fires then.
    if (run && FTimer.interval() > 0)
        FTimer.start();
    else
        FTimer.stop();
}

void TQtTimer::SetOnTimer(std::function<void()> handler) {
    FHandler = std::move(handler);
}

TDateTime TQtClock::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return TDateTime::Encode(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

std::uint64_t TQtClock::TickCount() const {
    timespec ts{};
    // CLOCK_BOOTTIME also counts time spent suspended. For example, 5 s and 250000000 ns give 5250
    // ms.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

} // namespace cv
