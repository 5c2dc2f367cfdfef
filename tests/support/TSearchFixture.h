// The update search in a temporary profile: the real settings store and installer records, a fake
// clock that also makes the timers, the test thread as the UI thread, and a machine whose
// connection the test decides. Update documents are written as small fixtures.
#pragma once

#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "discovery/uUpdateSearch.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "platform/linux/TXdgAutostart.h"
#include "support/TFakeClock.h"
#include "support/TLogCapture.h"
#include "support/TScriptedAddressProbe.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestNetDrives.h"
#include "support/TTestSystem.h"
#include "support/TTestUiThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cv::test {

// One Product element.
struct TDocProduct {
    std::string Name;
    std::string UpgradeCode;
    std::string Version;
    std::string Extra; // further child elements, as written
};

std::string ProductElement(const TDocProduct& product);
std::string UpdateDocument(const std::vector<TDocProduct>& products);

class TSearchFixture : public TServicesFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    TUpdateSearch& Search();
    // The document at UpdateDocumentPath.
    void WriteDocument(const std::vector<TDocProduct>& products);
    void WriteDocumentText(const std::string& text);
    bool DocumentExists() const;
    // A per-user installation of the product of upgradeCode at version.
    void Install(const std::string& upgradeCode, const std::string& version);
    // The names of the listed records' versions, "Name Version" each.
    static std::vector<std::string> Names(const TProductInfoArray& list);

    TTempProfile FProfile;
    TLogCapture FLog;
    TFakeClock FClock;
    TTestUiThread FUiThread;
    TTestSystem FSystem;
    TXdgAutostart FAutostart;
    TScriptedAddressProbe FAddressProbe;
    TTestNetDrives FDrives;
    std::optional<TSqliteRegistry> FRegistry;
    std::optional<TRegistryInstaller> FInstaller;
    std::unique_ptr<TUpdateSearch> FSearch;
    int FStarted = 0;
    int FFinished = 0;
    TProductInfoArray FFinishedList;
};

} // namespace cv::test
