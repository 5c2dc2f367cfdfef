// A throw-away profile with the real settings store, system and autostart entry, message boxes
// answered in advance and an address probe that stays on loopback: the services start-up needs.
#pragma once

#include "core/uServices.h"
#include "platform/linux/TLinuxSystem.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"
#include "support/TTestNetDrives.h"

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
    TXdgAutostart FAutostart;
    TScriptedAddressProbe FAddressProbe;
    TTestNetDrives FDrives;
};

} // namespace cv::test
