// The base of every fixture that touches the process's shared state. A test starts with no services,
// the built-in configuration, cleared flags and the log bound to its test folder; afterwards the
// same holds again and the application paths are the ones the test found.
#pragma once

#include "core/uPaths.h"

#include <gtest/gtest.h>

namespace cv::test {

class TServicesFixture : public ::testing::Test {
protected:
    TServicesFixture();
    ~TServicesFixture() override;

private:
    static void ResetSharedState();
    TAppPaths FPaths;
};

} // namespace cv::test
