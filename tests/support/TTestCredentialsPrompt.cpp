#include "support/TTestCredentialsPrompt.h"

namespace cv::test {

// Each call is recorded with its thread before the queue is checked, so cancelled and unanswered
// prompts are logged too.
std::optional<TCredentialsAnswer> TTestCredentialsPrompt::Ask(const TCredentialsRequest& request) {
    Asked.push_back(request);
    AskedOn.push_back(std::this_thread::get_id());
    if (FAnswers.empty())
        return std::nullopt;
    auto answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

} // namespace cv::test
