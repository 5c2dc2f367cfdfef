// Ends the event loop when SIGTERM or SIGINT arrives, and closes any modal box that is open then
// (also one shown before the event loop ran). UI thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace cv {

class TTerminationSignals;

class TQtSignalQuit : public QObject {
    Q_OBJECT
public:
    explicit TQtSignalQuit(TTerminationSignals& termination);
    // A signal arrived (also one that came while no event loop ran, e.g. in a modal box during
    // start-up: the main loop must then not be entered at all).
    bool Requested() const { return FRequested; }

private:
    void OnActivated();
    TTerminationSignals& FSignals;
    QSocketNotifier FNotifier;
    bool FRequested = false;
};

} // namespace cv
