// A throw-away profile with the real settings store and system, and message boxes answered in
// advance: the services that start-up needs.
#pragma once

#include "core/uServices.h"
#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"

#include <gtest/gtest.h>

#include <memory>

namespace cv::test {

class TStartupFixture : public TServicesFixture {
protected:
    void SetUp() override;

    // Recreates the registry (its hive paths are taken from the environment when it is made).
    void UseRegistry();
    std::filesystem::path DataFolder() const { return FProfile.DataHome() / "Calvarin" / "CVUpdater"; }

    TTempProfile FProfile;
    TLinuxSystem FSystem;
    std::unique_ptr<TSqliteRegistry> FRegistry;
    TTestMessageBox FBoxes;
    TTestFatalStop FFatal;
};

} // namespace cv::test
