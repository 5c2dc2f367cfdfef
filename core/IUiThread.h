// The hand-over to the user-interface thread. Workers never touch UI objects: what must run there
// goes through InvokeBlocking, and the worker waits until it has run.
#pragma once

#include <functional>

namespace cv {

class IUiThread {
public:
    virtual ~IUiThread() = default;
    // Any thread. Runs fn on the UI thread and returns when it has run; called on the UI thread it
    // runs fn directly. An exception thrown by fn is rethrown to the caller.
    virtual void InvokeBlocking(const std::function<void()>& fn) = 0;
    // UI thread only: let the user interface process pending messages (and hand-overs).
    virtual void ProcessMessages() = 0;
    virtual bool IsUiThread() const = 0;
};

} // namespace cv
