// The UI thread of a test: the test thread itself. Workers' hand-overs queue up here and run when
// the test calls ProcessMessages or RunUntil.
#pragma once

#include "core/IUiThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cv::test {

class TTestUiThread : public IUiThread {
public:
    TTestUiThread();
    void InvokeBlocking(const std::function<void()>& fn) override;
    void ProcessMessages() override;
    bool IsUiThread() const override;

    // How often ProcessMessages was called: shows that a waiting operation let the UI breathe.
    int Rounds() const { return FRounds; }

    // Processes hand-overs until pred() holds; false when the timeout passed first.
    bool RunUntil(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    struct TCall {
        const std::function<void()>* Fn;
        bool Done = false;
        std::exception_ptr Error;
    };
    std::thread::id FOwner;
    int FRounds = 0;
    std::mutex FMutex;
    std::condition_variable FQueued;
    std::condition_variable FFinished;
    std::deque<TCall*> FQueue;
};

} // namespace cv::test
