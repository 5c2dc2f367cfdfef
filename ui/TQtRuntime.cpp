#include "ui/TQtRuntime.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <ctime>

namespace cv {

TQtUiThread::TQtUiThread() = default;

bool TQtUiThread::IsUiThread() const {
    return QThread::currentThread() == thread();
}

void TQtUiThread::InvokeBlocking(const std::function<void()>& fn) {
    if (IsUiThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                fn();
            } catch (...) {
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
    FTimer.setInterval(static_cast<int>(std::min<std::uint32_t>(ms, INT32_MAX)));
    if (FTimer.isActive())
        FTimer.start(); // a new interval starts the period anew
}

std::uint32_t TQtTimer::Interval() const {
    return static_cast<std::uint32_t>(FTimer.interval());
}

void TQtTimer::SetEnabled(bool enabled) {
    if (enabled && !FTimer.isActive())
        FTimer.start();
    else if (!enabled)
        FTimer.stop();
}

bool TQtTimer::Enabled() const {
    return FTimer.isActive();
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
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
}

} // namespace cv
