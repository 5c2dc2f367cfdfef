/*
 * Show logs every box and returns the next queued answer. With nothing queued it returns the
 * affirmative choice for the button set: Ok for Ok and OkCancel, Yes for YesNo and YesNoCancel.
 */
#include "support/TTestMessageBox.h"

namespace cv::test {

TMsgResult TTestMessageBox::Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                                 TMsgButtons buttons) {
    Shown.push_back({text, caption, icon, buttons});
    if (!FAnswers.empty()) {
        const TMsgResult answer = FAnswers.front();
        FAnswers.pop_front();
        return answer;
    }
    switch (buttons) {
    case TMsgButtons::Ok:
    case TMsgButtons::OkCancel:
        return TMsgResult::Ok;
    case TMsgButtons::YesNo:
    case TMsgButtons::YesNoCancel:
        return TMsgResult::Yes;
    }
    return TMsgResult::Ok;
}

} // namespace cv::test
