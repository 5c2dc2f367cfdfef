// The web-folder components, read from files that carry our version note, and the web client's
// basic-authentication level in the machine hive.
#include "TDocstoreFixture.h"

#include "docstore/uWebClient.h"
#include "platform/linux/TLinuxSystem.h"

#include <cstdlib>

using namespace cv;
using namespace cv::test;
namespace fs = std::filesystem;

namespace {

// Paths relative to the common-files folder, checked in this order.
const char* const Components[] = {
    "microsoft shared/web server extensions/40/bin/fp4autl.dll",
    "microsoft shared/web server extensions/40/bin/fp4awec.dll",
    "system/ole db/msdaipp.dll",
    "system/ole db/msdapml.dll",
    "microsoft shared/web folders/msonsext.dll",
};
// The minimum of each component, and one just below it, built with these versions in their notes.
const char* const Minimums[] = {"4.0.2.3216", "4.0.2.2611", "11.0.6715.15", "11.0.5510.0", "11.0.6715.15"};
// Each entry is one below its minimum in a single part, the last or the third, so the comparison
// must look past the first differing part.
const char* const BelowMinimums[] = {"4.0.2.3215", "4.0.2.2610", "11.0.6715.14", "11.0.5509.0",
                                     "11.0.6715.14"};

// A 32-bit machine whose file versions are read from the files as the program reads them.
class TVersionedSystem : public TTestSystem {
public:
    // Records each path asked for, then reads the file's version note through the platform's own
    // reader.
    std::optional<std::string> FileVersionText(const std::string& path) const override {
        Asked.push_back(path);
        return FReal.FileVersionText(path);
    }
    // Mutable because the override that fills it is const.
    mutable std::vector<std::string> Asked;

private:
    TLinuxSystem FReal;
};

class WebClient : public TDocstoreFixture {
protected:
    // Swaps in the versioned system as 32-bit and points COMMONPROGRAMFILES at a folder in the
    // temp profile, keeping the old value for TearDown.
    void SetUp() override {
        TDocstoreFixture::SetUp();
        FVersioned.SixtyFourBit = false;
        Services().System = &FVersioned;
        const char* saved = std::getenv("COMMONPROGRAMFILES");
        FSaved = saved ? std::optional<std::string>(saved) : std::nullopt;
        setenv("COMMONPROGRAMFILES", FCommon.string().c_str(), 1);
    }
    // Puts the variable back if it was set and removes it otherwise, so later tests see the
    // environment as before.
    void TearDown() override {
        if (FSaved)
            setenv("COMMONPROGRAMFILES", FSaved->c_str(), 1);
        else
            unsetenv("COMMONPROGRAMFILES");
    }
    // Component i as a file with version.
    void Place(int i, const std::string& version) {
        // Copies a prebuilt file carrying that version's note to the component's path, replacing
        // any earlier copy.
        const fs::path target = FCommon / Components[i];
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(CV_VERSIONED_DIR) / ("versioned-" + version + ".so"), target,
                      fs::copy_options::overwrite_existing);
    }
    void PlaceAll(const char* const versions[]) {
        for (int i = 0; i < 5; ++i)
            Place(i, versions[i]);
    }

    TVersionedSystem FVersioned;
    fs::path FCommon = FProfile.Root() / "Common Files";
    std::optional<std::string> FSaved;
};

} // namespace

TEST_F(WebClient, ComponentsAtTheirMinimumVersionsPass) {
    PlaceAll(Minimums);
    EXPECT_TRUE(CheckWebFolderComponents());
}

TEST_F(WebClient, OneComponentJustBelowItsMinimumFails) {
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(Components[i]);
        PlaceAll(Minimums);
        Place(i, BelowMinimums[i]);
        EXPECT_FALSE(CheckWebFolderComponents());
    }
}

// With the second component removed only the first is read, so the check stops at the first
// missing file.
TEST_F(WebClient, TheFirstMissingComponentEndsTheCheck) {
    PlaceAll(Minimums);
    fs::remove(FCommon / Components[1]);
    EXPECT_FALSE(CheckWebFolderComponents());
    EXPECT_EQ(FVersioned.Asked, std::vector<std::string>{FCommon.string() + "/" + Components[0]})
        << "later components are not looked at";
}

TEST_F(WebClient, AFileWithoutVersionCountsAsTooOld) {
    PlaceAll(Minimums);
    // Plain text has no version note, so the check treats it as too old.
    test::WriteFileText(FCommon / Components[3], "no version note here");
    EXPECT_FALSE(CheckWebFolderComponents());
}

TEST_F(WebClient, SixtyFourBitSystemsNeedNoComponents) {
    // On 64 bits the check passes without reading any file.
    FVersioned.SixtyFourBit = true;
    EXPECT_TRUE(CheckWebFolderComponents());
    EXPECT_TRUE(FVersioned.Asked.empty());
}

// Only a DWORD of 2 passes: a missing key, a missing value, DWORD 1 and the string "2" all fail.
TEST_F(WebClient, OnlyTheNumberTwoIsTheRightBasicAuthenticationLevel) {
    const std::string key = "SYSTEM\\CurrentControlSet\\services\\WebClient\\Parameters";
    EXPECT_FALSE(BasicAuthLevelIs2()) << "no key";
    FRegistry->CreateKey(THive::LocalMachine, key);
    EXPECT_FALSE(BasicAuthLevelIs2()) << "no value";
    for (const auto& [value, answer] : std::vector<std::pair<TRegValue, bool>>{
             {TRegValue::Dword(1), false}, {TRegValue::String("2"), false}, {TRegValue::Dword(2), true}}) {
        FRegistry->SetValue(THive::LocalMachine, key, "BasicAuthLevel", value);
        EXPECT_EQ(BasicAuthLevelIs2(), answer);
    }
}
