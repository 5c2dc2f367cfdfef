// cv_lock_probe NAME: tries to take the single-instance lock NAME. Prints "held" and keeps the lock
// until its standard input ends, or prints "busy" and exits with 3.
#include "platform/linux/TFlockSingleInstanceLock.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    cv::TFlockSingleInstanceLock lock;
    if (!lock.Acquire(argv[1])) {
        std::puts("busy");
        return 3;
    }
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
