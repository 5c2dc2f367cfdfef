#include "ui/TQtSignalQuit.h"

#include "core/uConfig.h"
#include "platform/linux/TTerminationSignals.h"

#include <QCoreApplication>

namespace cv {

TQtSignalQuit::TQtSignalQuit(TTerminationSignals& termination)
    : FSignals(termination), FNotifier(termination.ReadFd(), QSocketNotifier::Read) {
    connect(&FNotifier, &QSocketNotifier::activated, this, &TQtSignalQuit::OnActivated);
}

void TQtSignalQuit::OnActivated() {
    if (!FSignals.Drain())
        return;
    FRequested = true;
    TerminateRequested = true;
    // exit, not quit: quit first asks every window to close, and the main window refuses while it
    // shows.
    QCoreApplication::exit(0);
}

} // namespace cv
