/*
 * Shows the program's message boxes as modal QMessageBox dialogs. Text and caption are converted
 * from the local 8-bit encoding, the icon and button choices are translated to Qt's, and the
 * pressed button is mapped back to a TMsgResult. The fatal stop shows such a box with the error
 * icon and then ends the process.
 */
#include "ui/TQtMessageBox.h"

#include "core/uConfig.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>

namespace cv {

TMsgResult TQtMessageBox::Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                               TMsgButtons buttons) {
    // After a termination signal the program is ending: a box would wait for an answer nobody is
    // asked for (and without a display nobody could give).
    if (TerminateRequested)
        return TMsgResult::Cancel;
    QMessageBox box;
    box.setText(QString::fromLocal8Bit(text.c_str()));
    // An empty caption falls back to the application's display name.
    box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName()
                                       : QString::fromLocal8Bit(caption.c_str()));
    switch (icon) {
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case TMsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TMsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TMsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // exec blocks until the box is closed. Any result not matched below counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return TMsgResult::Ok;
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    default:
        return TMsgResult::Cancel;
    }
}

void TQtFatalStop::Stop(const std::string& text) {
    // After a termination signal, Show returns at once, so the process ends without showing a box.
    TQtMessageBox().Show(text, {}, TMsgIcon::Error, TMsgButtons::Ok);
    // std::_Exit runs no atexit handlers or static destructors and flushes no C streams.
    std::_Exit(1); // nothing further may be saved or logged
}

} // namespace cv
