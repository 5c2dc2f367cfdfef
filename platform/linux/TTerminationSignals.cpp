/*
 * Turns SIGTERM and SIGINT into bytes on a non-blocking pipe. The constructor creates the pipe and
 * installs a handler that writes one byte per signal. The event loop polls the read end and calls
 * Drain. The destructor restores the default actions before closing both ends.
 */
#include "platform/linux/TTerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace cv {
namespace {

// The handler may only do what is async-signal-safe: write one byte.
volatile sig_atomic_t WriteEnd = -1;

extern "C" void OnTerminationSignal(int) {
    // write may change errno, which the interrupted code could be about to read, so errno is saved
    // and restored.
    const int saved = errno;
    const char byte = 1;
    if (WriteEnd >= 0) [[maybe_unused]]
        const ssize_t ignored = write(WriteEnd, &byte, 1); // a full pipe is signalled already
    errno = saved;
}

void SetAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

TTerminationSignals::TTerminationSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    FRead = fds[0];
    FWrite = fds[1];
    // Set before the handler is installed, so a signal that arrives at once already finds the
    // pipe.
    WriteEnd = FWrite;
    SetAction(OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals() {
    SetAction(SIG_DFL);
    WriteEnd = -1;
    close(FRead);
    close(FWrite);
}

bool TTerminationSignals::Drain() {
    bool arrived = false;
    char buffer[64];
    // O_NONBLOCK makes read fail once the pipe is empty instead of blocking, which ends the loop.
    while (read(FRead, buffer, sizeof buffer) > 0)
        arrived = true;
    return arrived;
}

} // namespace cv
