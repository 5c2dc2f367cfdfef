// SIGTERM and SIGINT (the session ending, Ctrl+C) turned into a readable file descriptor, so that
// the event loop can end the program in order instead of the default abrupt termination. One
// object per process. Create it on the main thread before other threads exist.
#pragma once

namespace cv {

class TTerminationSignals {
public:
    TTerminationSignals();
    // Restores the default actions.
    ~TTerminationSignals();
    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

    // Becomes readable when a signal arrived.
    int ReadFd() const { return FRead; }
    // Empties the descriptor; true when a signal had arrived.
    bool Drain();

private:
    int FRead = -1;
    int FWrite = -1;
};

} // namespace cv
