/*
 * Builds update documents and wires the update search into a temporary profile. SetUp points the
 * application paths into the profile, makes the registry and then the installer over it, and
 * installs them with the fixture's fakes into the shared services. Search makes the search on
 * first use and counts its start and finish callbacks. TearDown destroys the search and pumps the
 * test UI thread until its download worker has gone.
 */
#include "support/TSearchFixture.h"

#include "transfer/uDownThread.h"

#include <cstdio>

namespace cv::test {

std::string ProductElement(const TDocProduct& product) {
    return "<Product><Name>" + product.Name + "</Name><UpgradeCode>" + product.UpgradeCode +
           "</UpgradeCode><Version>" + product.Version + "</Version><URL>http://127.0.0.1/files/" +
           product.Name + ".msi</URL>" + product.Extra + "</Product>";
}

std::string UpdateDocument(const std::vector<TDocProduct>& products) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Products>\n";
    for (const TDocProduct& product : products)
        text += "  " + ProductElement(product) + "\n";
    return text + "</Products>\n";
}

void TSearchFixture::SetUp() {
    // The log stays bound to the capture's folder; the paths of this test point into its profile.
    InitAppPaths((FProfile.Root() / "bin").string(), FProfile.DataHome().string());
    std::filesystem::create_directories(AppPaths().DownloadFolder);
    // The installer is built over the registry, so the registry must exist first.
    FRegistry.emplace();
    FInstaller.emplace(*FRegistry);
    TServices& services = Services();
    services.Registry = &*FRegistry;
    services.Installer = &*FInstaller;
    services.Clock = &FClock;
    services.Timers = &FClock;
    FSystem.Executable = "/nonexistent/cvupdater";
    services.System = &FSystem;
    services.UiThread = &FUiThread;
    services.Autostart = &FAutostart;
    services.AddressProbe = &FAddressProbe;
    services.NetDrives = &FDrives;
    Config().updateserverurl = "http://127.0.0.1:9/update.xml";
    // Done last, so the capture sees only lines written by the test body.
    FLog.Reset();
}

void TSearchFixture::TearDown() {
    // A worker still running reports to the UI thread when it ends; it must find the services then.
    std::weak_ptr<TDownThread> worker;
    if (FSearch)
        worker = FSearch->DownThread();
    FSearch.reset();
    EXPECT_TRUE(FUiThread.RunUntil([&] { return worker.expired(); }));
}

TUpdateSearch& TSearchFixture::Search() {
    if (!FSearch) {
        FSearch = std::make_unique<TUpdateSearch>();
        FSearch->OnStarted = [this](TUpdateSearch&) { ++FStarted; };
        FSearch->OnFinished = [this](TUpdateSearch&, const TProductInfoArray& list, bool notify) {
            // Every finish seen through this fixture must ask for a notification.
            EXPECT_TRUE(notify);
            ++FFinished;
            FFinishedList = list;
        };
    }
    return *FSearch;
}

void TSearchFixture::WriteDocument(const std::vector<TDocProduct>& products) {
    WriteDocumentText(UpdateDocument(products));
}

void TSearchFixture::WriteDocumentText(const std::string& text) {
    WriteFileText(AppPaths().UpdateDocumentPath, text);
}

bool TSearchFixture::DocumentExists() const {
    return std::filesystem::exists(AppPaths().UpdateDocumentPath);
}

void TSearchFixture::Install(const std::string& upgradeCode, const std::string& version) {
    static int counter = 0;
    char productCode[40];
    // The counter is shared by every test in the process, so each call gets a distinct product
    // code; the third call ends in "-000000000003}".
    std::snprintf(productCode, sizeof productCode, "{6A1F0C2E-3B4D-4E5F-8A9B-%012d}", ++counter);
    FInstaller->RecordProduct(THive::CurrentUser, {productCode, upgradeCode, version, "Installed product",
                                                   "/opt/product", "20261201"});
}

std::vector<std::string> TSearchFixture::Names(const TProductInfoArray& list) {
    std::vector<std::string> names;
    for (const auto& record : list)
        names.push_back(record->Name + " " + record->Version);
    return names;
}

} // namespace cv::test
