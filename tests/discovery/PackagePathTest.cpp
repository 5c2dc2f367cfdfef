/*
 * Tests PackageFileName, which takes the last path segment of a package address and
 * percent-decodes it. It returns either that segment as a file name with no error, or an empty
 * name with an error text. Dot segments, empty segments, backslashes and an encoded NUL lead to
 * the error.
 */
#include "discovery/uPackagePath.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(PackagePathTest, FileNameIsTheLastDecodedSegment) {
    const std::pair<const char*, std::string> cases[] = {
        {"http://127.0.0.1/files/CVbridge%20Setup.msi", "CVbridge Setup.msi"},
        {"https://127.0.0.1:8443/a/b/CVbridge.msi", "CVbridge.msi"},
        {"ftp://127.0.0.1/pub/Add+In%2b.msi", "Add+In+.msi"},
        {"CVbridge.msi", "CVbridge.msi"},
        {"CVbridge%2Emsi", "CVbridge.msi"},
        {"http://127.0.0.1/x/..%2F..%2Fetc%2Fpasswd", "passwd"}, // encoded "/" splits like a plain one
        {"http://127.0.0.1/x/...msi", "...msi"},
        {"http://127.0.0.1/x/.hidden", ".hidden"},
        {"http://127.0.0.1/x/get?file=setup.msi", "get?file=setup.msi"},
        {"http://127.0.0.1/x/%E4%F6.msi", "\xE4\xF6.msi"},
    };
    for (const auto& [url, expected] : cases) {
        const TPackageFileName file = PackageFileName(url);
        EXPECT_EQ(file.Name, expected) << url;
        // A usable name always comes with an empty error text.
        EXPECT_EQ(file.Error, "") << url;
    }
}

// Names that would leave the download folder, or name the folder itself, give no file at all.
TEST(PackagePathTest, UnusableNamesAreRefusedWithAnErrorText) {
    const std::string cases[] = {
        "",
        "http://127.0.0.1/files/",
        "http://127.0.0.1/files/.",
        "http://127.0.0.1/files/..",
        "http://127.0.0.1/files/%2E",
        "http://127.0.0.1/files/%2e%2E",
        "http://127.0.0.1/files/%2F",
        "http://127.0.0.1/files/..%5C..%5Cevil.msi",
        "http://127.0.0.1/files/a\\b.msi",
        "http://127.0.0.1/files/setup.msi%00.txt",
        "..",
        "%2E%2E",
        "\\\\server\\share\\setup.msi",
    };
    for (const std::string& url : cases) {
        const TPackageFileName file = PackageFileName(url);
        // Backslashes, plain or encoded, are refused rather than split, and an encoded NUL is
        // refused rather than cut. The error quotes the address exactly as it was passed.
        EXPECT_EQ(file.Name, "") << url;
        EXPECT_EQ(file.Error, "The package address \"" + url + "\" names no usable file name") << url;
    }
}
