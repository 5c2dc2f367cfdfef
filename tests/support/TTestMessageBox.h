// Message boxes answered in advance: each Show takes the next queued answer (or the default) and
// records what was asked. The fatal stop records its text and returns, so that the caller throws.
#pragma once

#include "core/IMessageBox.h"

#include <deque>
#include <string>
#include <vector>

namespace cv::test {

struct TShownBox {
    std::string Text;
    std::string Caption;
    TMsgIcon Icon;
    TMsgButtons Buttons;
};

class TTestMessageBox : public IMessageBox {
public:
    TMsgResult Show(const std::string& text, const std::string& caption, TMsgIcon icon,
                    TMsgButtons buttons) override;
    void SetNextAnswer(TMsgResult answer) { FAnswers.push_back(answer); }

    std::vector<TShownBox> Shown;

private:
    std::deque<TMsgResult> FAnswers;
};

class TTestFatalStop : public IFatalStop {
public:
    void Stop(const std::string& text) override { Texts.push_back(text); }
    std::vector<std::string> Texts;
};

} // namespace cv::test
