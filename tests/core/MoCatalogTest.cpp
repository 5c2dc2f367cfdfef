#include "core/uMoCatalog.h"

#include "support/I18nTestSupport.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

using namespace cv;

TEST(MoCatalogTest, ReadsCatalogsOfEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto catalog =
            TMoCatalog::Parse(test::BuildMo({{"Warning", "Warnung"}, {"Error", "Fehler"}}, bigEndian));
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->Size(), 2u);
        ASSERT_TRUE(catalog->Find("Warning"));
        EXPECT_EQ(*catalog->Find("Warning"), "Warnung");
        EXPECT_EQ(catalog->Find("warning"), nullptr);
        EXPECT_EQ(catalog->Find("Info"), nullptr);
        EXPECT_NE(catalog->Header().find("charset=UTF-8"), std::string::npos);
    }
}

TEST(MoCatalogTest, ReadsWhatMsgfmtWrites) {
    const auto catalog = TMoCatalog::LoadFile(test::BuiltCatalog("de").string());
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(catalog->Find("&Cancel"));
    EXPECT_EQ(*catalog->Find("&Cancel"), "&Abbrechen");
    // Keys and translations with line breaks and non-ASCII text come through byte for byte.
    ASSERT_TRUE(catalog->Find("Close"));
    EXPECT_EQ(*catalog->Find("Close"), "Schließen");
}

TEST(MoCatalogTest, EmptyTranslationCountsAsMissing) {
    const auto catalog = TMoCatalog::Parse(test::BuildMo({{"Warning", ""}}));
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Find("Warning"), nullptr);
}

TEST(MoCatalogTest, PluralEntriesAreFoundBySingularWithFirstForm) {
    using namespace std::string_literals;
    const auto catalog =
        TMoCatalog::Parse(test::BuildMo({{"one file\0%d files"s, "eine Datei\0%d Dateien"s}}));
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(catalog->Find("one file"));
    EXPECT_EQ(*catalog->Find("one file"), "eine Datei");
}

TEST(MoCatalogTest, RefusesDamagedFiles) {
    const std::string good = test::BuildMo({{"Warning", "Warnung"}});
    auto patched = [&](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"empty", ""},
        {"header only half there", good.substr(0, 20)},
        {"wrong magic", patched(0, 0x00)},
        {"major revision 1", patched(6, 0x01)},
        {"count larger than the file can hold", patched(11, 0x7f)},
        {"key table beyond the end", patched(15, 0x7f)},
        {"string beyond the end", good.substr(0, good.size() - 4)},
        {"string without its terminating zero", patched(good.size() - 1, 'x')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(TMoCatalog::Parse(c.Bytes));
    }
}

TEST(MoCatalogTest, MissingFileGivesNothing) {
    test::TTempDir dir;
    EXPECT_FALSE(TMoCatalog::LoadFile((dir.Path() / "none.mo").string()));
}
