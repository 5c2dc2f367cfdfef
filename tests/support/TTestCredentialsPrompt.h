// The credentials prompt answered in advance: each Ask takes the next queued answer (nothing means
// Cancel; an empty queue cancels too) and records what was asked and on which thread.
#pragma once

#include "core/ICredentialsPrompt.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

class TTestCredentialsPrompt : public ICredentialsPrompt {
public:
    std::optional<TCredentialsAnswer> Ask(const TCredentialsRequest& request) override;

    void AnswerOk(const std::string& user, const std::string& password, bool remember = false) {
        FAnswers.push_back(TCredentialsAnswer{user, password, remember});
    }
    void AnswerCancel() { FAnswers.push_back(std::nullopt); }

    std::vector<TCredentialsRequest> Asked;
    std::vector<std::thread::id> AskedOn;

private:
    std::deque<std::optional<TCredentialsAnswer>> FAnswers;
};

} // namespace cv::test
