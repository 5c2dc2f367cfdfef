// Ports on 127.0.0.1 for test servers run as separate programs.
#pragma once

#include <chrono>

namespace cv::test {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
int FreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port; false after timeout.
bool WaitForLoopbackPort(int port, std::chrono::milliseconds timeout);

} // namespace cv::test
