// Message boxes and the fatal stop as modal Qt dialogs.
#pragma once

#include "core/IMessageBox.h"

namespace cv {

// Once a termination signal arrived (TerminateRequested), Show returns Cancel without a box.
class TQtMessageBox : public IMessageBox {
public:
    TMsgResult Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                    TMsgButtons buttons) override;
};

// Shows the error box and ends the process with exit code 1.
class TQtFatalStop : public IFatalStop {
public:
    void Stop(const std::string& text) override;
};

} // namespace cv
