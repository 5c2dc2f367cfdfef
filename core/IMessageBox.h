// Every message box of the updater goes through this service: the UI shows a modal box, tests answer
// in advance and record what was asked.
#pragma once

#include <string>

namespace cv {

enum class TMsgIcon { None, Information, Warning, Error, Question };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TMsgResult { Ok, Cancel, Yes, No };

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    // UI thread only. An empty caption means the application title.
    virtual TMsgResult Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                            TMsgButtons buttons) = 0;
};

// The stop when the settings store cannot be opened: the UI shows a modal error box and ends the
// process with exit code 1. Implementations that return (tests) let the caller throw EFatalStop.
class IFatalStop {
public:
    virtual ~IFatalStop() = default;
    virtual void Stop(const std::string& text) = 0;
};

} // namespace cv
