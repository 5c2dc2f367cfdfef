/*
 * Lets worker threads hand functions to the thread that constructed the object. InvokeBlocking
 * queues a pointer to a TCall on its own stack and sleeps until ProcessMessages, run on the owner
 * thread, has executed it and marked it done. An exception thrown by the function is carried back
 * and rethrown in the worker. RunUntil alternates ProcessMessages with short waits until a
 * predicate holds or the time runs out.
 */
#include "support/TTestUiThread.h"

namespace cv::test {

TTestUiThread::TTestUiThread() : FOwner(std::this_thread::get_id()) {}

bool TTestUiThread::IsUiThread() const {
    return std::this_thread::get_id() == FOwner;
}

void TTestUiThread::InvokeBlocking(const std::function<void()>& fn) {
    // On the owner thread the function runs at once, because a queued call there would wait for a
    // drain that only this same thread can do.
    if (IsUiThread()) {
        fn();
        return;
    }
    TCall call{&fn, false, nullptr};
    std::unique_lock lock(FMutex);
    FQueue.push_back(&call);
    FQueued.notify_all();
    FFinished.wait(lock, [&] { return call.Done; });
    if (call.Error)
        std::rethrow_exception(call.Error);
}

void TTestUiThread::ProcessMessages() {
    ++FRounds;
    std::unique_lock lock(FMutex);
    while (!FQueue.empty()) {
        TCall* call = FQueue.front();
        FQueue.pop_front();
        // The lock is released while the function runs, so other workers can queue calls
        // meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            (*call->Fn)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        call->Error = error;
        call->Done = true;
        FFinished.notify_all();
    }
}

bool TTestUiThread::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessMessages();
        if (pred())
            return true;
        std::unique_lock lock(FMutex);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The wait ends at least every 20 ms so the predicate is rechecked, because pred may
        // become true without anything being queued.
        FQueued.wait_until(
            lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)),
            [&] { return !FQueue.empty(); });
    }
}

} // namespace cv::test
