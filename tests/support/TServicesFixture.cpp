#include "support/TServicesFixture.h"

#include "core/uConfig.h"
#include "core/uServices.h"
#include "support/TLogCapture.h"

namespace cv::test {

TServicesFixture::TServicesFixture() {
    // Before the test points the paths elsewhere: the log stays where it was bound first.
    TLogCapture::Bind();
    FPaths = AppPaths();
    ResetSharedState();
}

TServicesFixture::~TServicesFixture() {
    ResetSharedState();
    SetAppPaths(FPaths);
}

void TServicesFixture::ResetSharedState() {
    Services() = TServices{};
    Config() = TConfig{};
    PreferIPv6 = false;
    CancelRequested = false;
    TerminateRequested = false;
}

} // namespace cv::test
