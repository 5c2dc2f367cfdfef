// cvupdater: the tray program.
#include "core/uServices.h"
#include "ui/TQtMessageBox.h"
#include "ui/TQtRuntime.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    cv::TQtUiThread uiThread;
    cv::TQtTimerFactory timers;
    cv::TQtClock clock;
    cv::TQtMessageBox messageBox;
    cv::TQtFatalStop fatalStop;
    cv::TServices& services = cv::Services();
    services.UiThread = &uiThread;
    services.Timers = &timers;
    services.Clock = &clock;
    services.MessageBox = &messageBox;
    services.FatalStop = &fatalStop;
    return 0;
}
