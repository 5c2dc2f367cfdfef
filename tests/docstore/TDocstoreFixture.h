// The settings page and the Docstore in a temporary profile: the real settings store, answered message
// boxes and credentials prompt, a drive table in memory, the test thread as the UI thread and shell
// stand-ins that run harmless programs (the elevated one runs its command unelevated, the restart
// leaves a mark).
#pragma once

#include "TTestSettingsView.h"
#include "support/TTestNetDrives.h"

#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "platform/linux/TLinuxShell.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TLogCapture.h"
#include "support/TRecordingHost.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestCredentialsPrompt.h"
#include "support/TTestMessageBox.h"
#include "support/TTestSystem.h"
#include "support/TTestUiThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace cv::test {

class TDocstoreFixture : public TServicesFixture {
protected:
    void SetUp() override {
        InitAppPaths(CV_BIN_DIR, FProfile.DataHome().string());
        std::filesystem::create_directories(AppPaths().DownloadFolder);
        FRegistry.emplace();
        TServices& services = Services();
        services.Registry = &*FRegistry;
        services.MessageBox = &FBoxes;
        services.CredentialsPrompt = &FPrompt;
        FSystem.Executable = std::string(CV_BIN_DIR) + "/cvupdater";
        services.System = &FSystem;
        services.NetDrives = &FDrives;
        services.UiThread = &FUi;
        services.Shell = &FShell;
        services.AddressProbe = &FAddressProbe;
        services.Autostart = &FAutostart;
        Config().osmajorversion = 6;
        FLog.Reset();
    }
    bool RebootRequested() const { return std::filesystem::exists(FRebootMark); }

    TTempProfile FProfile;
    TLogCapture FLog;
    std::optional<TSqliteRegistry> FRegistry;
    TTestMessageBox FBoxes;
    TTestCredentialsPrompt FPrompt;
    TTestSystem FSystem;
    TTestNetDrives FDrives;
    TTestUiThread FUi;
    TScriptedAddressProbe FAddressProbe;
    TXdgAutostart FAutostart;
    std::filesystem::path FRebootMark = FProfile.Root() / "rebooted";
    TLinuxShell FShell{{.Opener = "/bin/true",
                        .Elevator = "/usr/bin/env",
                        .RebootCommand = {"/usr/bin/touch", FRebootMark.string()}}};
    TRecordingHost FHost;
    TTestSettingsView FView;
};

} // namespace cv::test
