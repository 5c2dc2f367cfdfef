#include "ui/TQtSignalQuit.h"

#include "core/uConfig.h"
#include "platform/linux/TTerminationSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>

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
    // A modal box runs an event loop of its own, also before the main loop has started (the
    // start-up boxes); without a display nobody could close it. Each open box returns as cancelled,
    // and no new one opens (TQtMessageBox).
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    // exit, not quit: quit first asks every window to close, and the main window refuses while it
    // shows.
    QCoreApplication::exit(0);
}

} // namespace cv
