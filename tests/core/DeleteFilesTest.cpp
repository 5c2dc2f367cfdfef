#include "install/uUtils.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using cv::DeleteFiles;

TEST(DeleteFiles, StarDotStarEmptiesTheFolderAndKeepsIt) {
    cv::test::TTempDir dir;
    const fs::path temp = dir.Path() / "Temp";
    cv::test::WriteFileText(temp / "a.msi", "x");
    cv::test::WriteFileText(temp / "noextension", "x");
    cv::test::WriteFileText(temp / "sub" / "deep" / "b.txt", "x");
    EXPECT_TRUE(DeleteFiles((temp / "*.*").string()));
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
    // An empty folder is no failure.
    EXPECT_TRUE(DeleteFiles(temp.string() + "/*.*"));
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST(DeleteFiles, NamePatternsAndPlainPaths) {
    cv::test::TTempDir dir;
    cv::test::WriteFileText(dir.Path() / "one.MSI", "x");
    cv::test::WriteFileText(dir.Path() / "two.txt", "x");
    EXPECT_TRUE(DeleteFiles((dir.Path() / "*.msi").string()));
    EXPECT_FALSE(fs::exists(dir.Path() / "one.MSI"));
    EXPECT_TRUE(fs::exists(dir.Path() / "two.txt"));
    EXPECT_TRUE(DeleteFiles((dir.Path() / "two.txt").string()));
    EXPECT_FALSE(fs::exists(dir.Path() / "two.txt"));
    EXPECT_FALSE(DeleteFiles((dir.Path() / "two.txt").string()));
    EXPECT_FALSE(DeleteFiles((dir.Path() / "nofolder" / "*.*").string()));
    EXPECT_FALSE(DeleteFiles(""));
}
