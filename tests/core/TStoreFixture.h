// The real settings store in an isolated profile, the real log in a temporary data folder, a fatal
// stop that records, and the machine facts a test chooses.
#pragma once

#include "core/uServices.h"
#include "platform/IRegistry.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TFakeClock.h"
#include "support/TLogCapture.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"
#include "support/TTestSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cv::test {

class TStoreFixture : public TServicesFixture {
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

    TLogCapture FLog;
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
