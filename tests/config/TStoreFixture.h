// The real settings store in an isolated profile, the real log in a temporary data folder, a fatal
// stop that records, and the machine facts a test chooses.
#pragma once

#include "core/uServices.h"
#include "platform/IRegistry.h"
#include "platform/ISystem.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TFakeClock.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cv::test {

class TTestSystem : public ISystem {
public:
    std::string ExecutablePath() const override { return Executable; }
    std::string LocalAppDataFolder() const override { return AppData; }
    bool IsConnected() const override { return false; }
    int OSMajorVersion() const override { return OSMajor; }
    bool Is64Bit() const override { return true; }
    std::optional<std::string> FileVersionText(const std::string&) const override { return std::nullopt; }

    std::string Executable = "/opt/calvarin/bin/cvupdater";
    std::string AppData;
    int OSMajor = 6;
};

class TStoreFixture : public ::testing::Test {
protected:
    TStoreFixture();
    ~TStoreFixture() override;

    static constexpr THive HKCU = THive::CurrentUser;
    // The registry path of a section of the settings tree.
    static std::string Key(const std::string& section = "");

    // The log's lines of this test without their time stamps: "[LEVEL]\ttext".
    std::vector<std::string> LogLines() const;
    std::vector<std::string> LogLines(const std::string& level) const;

    std::optional<TRegValue> Raw(const std::string& section, const std::string& name);
    void SetRaw(const std::string& section, const std::string& name, const TRegValue& value);
    // From now on the store refuses every write of a value of that name (in any key), as a store
    // does whose writes fail after the key was opened.
    void RefuseWritesOf(const std::string& valueName);

    TTempProfile FProfile;
    TSqliteRegistry FRegistry;
    TTestFatalStop FStop;
    TTestMessageBox FBoxes;
    TFakeClock FClock;
    TTestSystem FSystem;
    TScriptedAddressProbe FAddressProbe;
    TXdgAutostart FAutostart;
    int FRefusals = 0;
};

} // namespace cv::test
