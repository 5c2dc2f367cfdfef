#include "core/uEmbeddedFiles.h"
#include "core/uTranslate.h"

#include "support/I18nTestSupport.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace cv;

namespace {

const char* const Languages[] = {"de", "es", "fr", "it", "nl", "pl", "sv"};

std::uint64_t LE64(const std::string& bytes, std::uint64_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + i));
    return value;
}

// A stand-in executable: some content, the marker with an empty offset field, more content.
std::string FakeExecutable() {
    return std::string(1000, '\x7f') + EmbeddedMarker() + std::string(8, '\0') + std::string(500, 'x');
}

} // namespace

TEST(EmbeddedFilesTest, BuiltUpdaterCarriesTheSevenCatalogsInTheDocumentedLayout) {
    const std::string bytes = test::ReadFileText(test::BuiltUpdater());
    const auto hits = FindEmbeddedMarkers(test::BuiltUpdater().string());
    ASSERT_EQ(hits.size(), 1u);
    std::uint64_t entry = hits.front().Value;
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(entry, LE64(bytes, hits.front().Position + EmbeddedMarkerLength));

    for (const char* lang : Languages) {
        SCOPED_TRACE(lang);
        const std::uint64_t next = LE64(bytes, entry);
        EXPECT_EQ(next, entry + 256);
        const std::string name = "locale\\" + std::string(lang) + "\\LC_MESSAGES\\default.mo";
        const std::string field = bytes.substr(entry + 24, 256 - 24);
        EXPECT_EQ(field, name + std::string(field.size() - name.size(), ' '));
        const std::string onDisk = test::ReadFileText(test::BuiltCatalog(lang));
        EXPECT_EQ(bytes.substr(LE64(bytes, entry + 8), LE64(bytes, entry + 16)), onDisk);
        entry = next;
    }
    EXPECT_EQ(entry + 8, bytes.size());
    EXPECT_EQ(LE64(bytes, entry), 0u);

    const TEmbeddedFiles files = TEmbeddedFiles::Open(test::BuiltUpdater().string());
    ASSERT_EQ(files.Files().size(), 7u);
    EXPECT_EQ(files.Files()[6].Name, "locale\\sv\\LC_MESSAGES\\default.mo");
}

TEST(EmbeddedFilesTest, EmbeddedCatalogIsPreferredToTheFileBesideTheExecutable) {
    test::TTempDir dir;
    const auto exe = dir.Path() / "cvupdater";
    std::filesystem::copy_file(test::BuiltUpdater(), exe);
    test::WriteDiskCatalog(exe, "de", {{"Warning", "from disk"}});
    test::WriteDiskCatalog(exe, "ja", {{"Warning", "from disk"}});

    TTranslationSource source = InitTranslations(exe.string(), "de_DE");
    EXPECT_TRUE(source.Embedded);
    EXPECT_EQ(cv::gettext("Warning"), "Warnung");

    // No embedded catalog for the language: the one on disk is used.
    source = InitTranslations(exe.string(), "ja_JP");
    EXPECT_FALSE(source.Embedded);
    EXPECT_EQ(source.Catalog, "locale\\ja\\LC_MESSAGES\\default.mo");
    EXPECT_EQ(cv::gettext("Warning"), "from disk");

    // The full code is tried before its first two letters, embedded and on disk alike.
    test::WriteDiskCatalog(exe, "de_AT", {{"Warning", "from disk, Austria"}});
    source = InitTranslations(exe.string(), "de_AT");
    EXPECT_EQ(cv::gettext("Warning"), "from disk, Austria");
    ResetTranslations();
}

TEST(EmbeddedFilesTest, EmbeddingTwiceReplacesTheFirstRound) {
    test::TTempDir dir;
    const auto exe = dir.Path() / "program";
    test::WriteFileText(exe, FakeExecutable());
    EmbedFiles(exe.string(), {{"locale\\de\\LC_MESSAGES\\default.mo", "first"}, {"b", std::string(3, '\0')}});
    const auto firstSize = std::filesystem::file_size(exe);
    EmbedFiles(exe.string(), {{"locale\\de\\LC_MESSAGES\\default.mo", "again"}, {"b", "xyz"}});
    EXPECT_EQ(std::filesystem::file_size(exe), firstSize);

    const TEmbeddedFiles files = TEmbeddedFiles::Open(exe.string());
    ASSERT_EQ(files.Files().size(), 2u);
    EXPECT_EQ(files.Read("locale\\de\\LC_MESSAGES\\default.mo"), "again");
    EXPECT_EQ(files.Read("b"), "xyz");
    EXPECT_FALSE(files.Read("c"));
    // The executable's own content is untouched.
    EXPECT_EQ(test::ReadFileText(exe).substr(0, 1000), std::string(1000, '\x7f'));
}

TEST(EmbeddedFilesTest, EmbeddingRefusesExecutablesWithoutExactlyOneMarker) {
    test::TTempDir dir;
    const auto none = dir.Path() / "none";
    const auto twice = dir.Path() / "twice";
    test::WriteFileText(none, "no marker here");
    test::WriteFileText(twice, FakeExecutable() + FakeExecutable());
    EXPECT_THROW(EmbedFiles(none.string(), {{"a", "b"}}), std::runtime_error);
    EXPECT_THROW(EmbedFiles(twice.string(), {{"a", "b"}}), std::runtime_error);
    EXPECT_THROW(EmbedFiles((dir.Path() / "missing").string(), {{"a", "b"}}), std::runtime_error);
    EXPECT_EQ(test::ReadFileText(none), "no marker here");
}

TEST(EmbeddedFilesTest, DamagedDirectoriesGiveNoFiles) {
    test::TTempDir dir;
    const auto exe = dir.Path() / "program";
    test::WriteFileText(exe, FakeExecutable());
    EmbedFiles(exe.string(), {{"a", "content"}});
    const std::string good = test::ReadFileText(exe);
    const std::size_t field = 1000 + EmbeddedMarkerLength;
    const std::uint64_t first = LE64(good, field);

    auto withValue = [&](std::uint64_t at, std::uint64_t value) {
        std::string bytes = good;
        for (int i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        return bytes;
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"directory offset beyond the end", withValue(field, good.size() + 100)},
        {"entry pointing back at itself", withValue(first, first)},
        {"entry pointing backwards", withValue(first, 10)},
        {"file offset beyond the end", withValue(first + 8, good.size())},
        {"file size beyond the end", withValue(first + 16, 1ULL << 40)},
        {"truncated directory", good.substr(0, good.size() - 20)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteFileText(exe, c.Bytes);
        EXPECT_TRUE(TEmbeddedFiles::Open(exe.string()).Files().empty());
    }
    EXPECT_TRUE(TEmbeddedFiles::Open((dir.Path() / "missing").string()).Files().empty());
}

TEST(EmbeddedFilesTest, MarkerOnABlockBorderIsFound) {
    test::TTempDir dir;
    const auto exe = dir.Path() / "program";
    // The marker straddles the reader's 1 MiB block border.
    const std::string bytes =
        std::string((1 << 20) - 10, 'a') + EmbeddedMarker() + std::string(8, '\0') + "tail";
    test::WriteFileText(exe, bytes);
    const auto hits = FindEmbeddedMarkers(exe.string());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front().Position, (1u << 20) - 10);
}
