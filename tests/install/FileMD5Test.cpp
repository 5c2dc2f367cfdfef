// The digest the installation run checks downloads with: known digests across the block size, and a
// clear error for what cannot be read.
#include "install/uUtils.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(FileMD5Test, DigestsOfKnownContents) {
    struct TCase {
        std::string Content;
        std::string Digest;
    };
    const std::vector<TCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        // Exactly one read block, and a tail after three blocks.
        {std::string(1024 * 1024, 'a'), "7202826a7791073fe2787f0c94603278"},
        {std::string(3 * 1024 * 1024 + 7, 'a'), "0f1e73b266306a333f55a71e1fbf5c47"},
    };
    test::TTempDir dir;
    for (const TCase& c : cases) {
        const auto path = dir.Path() / "package.msi";
        test::WriteFileText(path, c.Content);
        EXPECT_EQ(GetFileMD5(path.string()), c.Digest) << c.Content.size() << " bytes";
    }
}

TEST(FileMD5Test, UnreadableFileRaisesAnErrorNamingIt) {
    test::TTempDir dir;
    for (const auto& path : {dir.Path() / "missing.msi", dir.Path()}) {
        try {
            GetFileMD5(path.string());
            ADD_FAILURE() << path << " gave a digest";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace cv
