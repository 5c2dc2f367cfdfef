/*
 * Gives each test a fresh SQLite registry plus the fixture's test doubles in the shared services.
 */
#include "support/TStartupFixture.h"

#include "core/uServices.h"

namespace cv::test {

void TStartupFixture::SetUp() {
    UseRegistry();
    TServices& services = Services();
    services.System = &FSystem;
    services.MessageBox = &FBoxes;
    services.FatalStop = &FFatal;
    services.Autostart = &FAutostart;
    services.AddressProbe = &FAddressProbe;
    services.NetDrives = &FDrives;
}

void TStartupFixture::UseRegistry() {
    // Cleared first, so the services never point at the old registry once the assignment destroys
    // it.
    Services().Registry = nullptr;
    FRegistry = std::make_unique<TSqliteRegistry>();
    Services().Registry = FRegistry.get();
}

} // namespace cv::test
