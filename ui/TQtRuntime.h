// Qt implementations of the runtime interfaces: the UI-thread hand-over, timers, the clock.
#pragma once

#include "core/IClock.h"
#include "core/ITimer.h"
#include "core/IUiThread.h"

#include <QObject>
#include <QTimer>

namespace cv {

// Create on the UI thread, after the QApplication.
class TQtUiThread : public QObject, public IUiThread {
    Q_OBJECT
public:
    TQtUiThread();
    void InvokeBlocking(const std::function<void()>& fn) override;
    void ProcessMessages() override;
    bool IsUiThread() const override;
};

class TQtTimer : public ITimer {
public:
    TQtTimer();
    void SetInterval(std::uint32_t ms) override;
    std::uint32_t Interval() const override;
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetOnTimer(std::function<void()> handler) override;

private:
    void Apply(bool run);
    QTimer FTimer;
    bool FEnabled = false;
    std::function<void()> FHandler;
};

class TQtTimerFactory : public ITimerFactory {
public:
    std::unique_ptr<ITimer> CreateTimer() override { return std::make_unique<TQtTimer>(); }
};

class TQtClock : public IClock {
public:
    TDateTime Now() const override;
    std::uint64_t TickCount() const override;
};

} // namespace cv
