// The update description document as the update search reads a downloaded one: parsing, each
// product's values converted (release date, Base64 icon, importance), its requirement tested
// against the registry, its installed version read and compared, duplicates ordered by version,
// and the package's file name taken from its address. The registry holds installed products of the
// seeds' upgrade codes and values that the seeds' requirements compare, so those paths are reached.
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uUReg.h"
#include "discovery/uUpdateSearch.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>
#include <memory>

using namespace cv;

namespace {

struct TDocumentFixture {
    TDocumentFixture() {
        TServices& services = Services();
        services.Registry = &Registry;
        services.Installer = &Installer;
        services.Clock = &Clock;
        services.Timers = &Clock;
        services.FatalStop = &Stop;
        Installer.RecordProduct(THive::CurrentUser, {"{D8B2CCF8-4EC3-4239-A22F-6C188587AE6C}",
                                                     "{1F334805-D72E-43CA-8D9F-F96B484A46BD}", "1.0.0",
                                                     "Calvarin Demo Tool", "/opt/demo", "20240101"});
        Installer.RecordProduct(THive::LocalMachine, {"{5B0F8C1E-2D4A-4E6B-9C3D-7A1E5F2B8C40}",
                                                      "{96844ECD-9F76-4616-87CA-45739E4E46B6}", "6.20.0 beta",
                                                      "CVbridge", "/opt/cvbridge", "20240101"});
        const std::string key = "Software\\Calvarin\\UPDATER";
        Registry.CreateKey(THive::CurrentUser, key);
        Registry.SetValue(THive::CurrentUser, key, "Version", TRegValue::String("6.20"));
        Registry.SetValue(THive::CurrentUser, key, "Count", TRegValue::Dword(7));
        Registry.SetValue(THive::CurrentUser, key, "Blob", TRegValue::Binary({1, 2, 3}));
        // A skipped version, so that the skipped-updates list is read with an entry.
        TUReg().WriteString("BLACKLIST", "{0E8D708A-CC1B-4345-9197-67E892DC25CA}", "2.0.0");
        Search = std::make_unique<TUpdateSearch>();
    }

    fuzz::TFuzzProfile& Profile = fuzz::Profile();
    TSqliteRegistry Registry;
    TRegistryInstaller Installer{Registry};
    fuzz::TFixedClock Clock;
    fuzz::TAbortingFatalStop Stop;
    std::unique_ptr<TUpdateSearch> Search;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TDocumentFixture fixture;
    const std::string path = AppPaths().UpdateDocumentPath;
    fixture.Profile.Write(path, fuzz::Text(data, size));
    TProductInfoArray list;
    if (!fixture.Search->GetProducts(path, list))
        return 0;
    for (const auto& record : list) {
        // A listed record passed every check; its package path must stay in the download folder.
        const std::string local = record->LocalPackagePath();
        if (!local.empty() && (local.rfind(AppPaths().DownloadFolder, 0) != 0 ||
                               local.find('/', AppPaths().DownloadFolder.size()) != std::string::npos))
            std::abort();
        record->LocalPackagePathError();
    }
    return 0;
}
