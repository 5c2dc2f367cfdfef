/*
 * Gives each startup test a fresh SQLite registry, the fixture's fake system, message box and
 * fatal-stop services, and a default config, then resets both globals after the test.
 */
#include "TStartupFixture.h"

#include "core/uConfig.h"

namespace cv::test {

void TStartupFixture::SetUp() {
    UseRegistry();
    TServices& services = Services();
    services.System = &FSystem;
    services.MessageBox = &FBoxes;
    services.FatalStop = &FFatal;
    Config() = TConfig{};
}

void TStartupFixture::TearDown() {
    Services() = TServices{};
    Config() = TConfig{};
}

void TStartupFixture::UseRegistry() {
    // Cleared before the reassignment below destroys the old registry, so the global never points
    // at a freed registry.
    Services().Registry = nullptr;
    FRegistry = std::make_unique<TSqliteRegistry>();
    Services().Registry = FRegistry.get();
}

} // namespace cv::test
