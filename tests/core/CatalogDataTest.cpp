// The catalogs are data delivered with the updater: every language but Swedish translates every
// key of the template, keeps its placeholders and its accelerator, and declares UTF-8.
#include "core/uEmbeddedFiles.h"
#include "core/uMoCatalog.h"
#include "core/uTranslate.h"

#include "support/I18nTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cv;

namespace {

std::vector<std::string> TemplateKeys() {
    const auto english = TMoCatalog::LoadFile(CV_TEMPLATE_MO);
    if (!english)
        return {};
    return english->Keys();
}

long Accelerators(const std::string& text) {
    return std::count(text.begin(), text.end(), '&');
}

} // namespace

TEST(CatalogDataTest, EveryLanguageTranslatesEveryKeyOfTheTemplate) {
    const std::vector<std::string> keys = TemplateKeys();
    ASSERT_FALSE(keys.empty());
    const TEmbeddedFiles embedded = TEmbeddedFiles::Open(test::BuiltUpdater().string());
    for (const char* lang : {"de", "es", "fr", "it", "nl", "pl"}) {
        SCOPED_TRACE(lang);
        const auto bytes = embedded.Read(CatalogName(lang));
        ASSERT_TRUE(bytes);
        const auto catalog = TMoCatalog::Parse(*bytes);
        ASSERT_TRUE(catalog);
        EXPECT_NE(catalog->Header().find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
        EXPECT_EQ(catalog->Size(), keys.size()) << "entries that are not in the template";
        for (const std::string& key : keys) {
            const std::string* translation = catalog->Find(key);
            if (!translation) {
                ADD_FAILURE() << "no translation of \"" << key << "\"";
                continue;
            }
            EXPECT_EQ(Placeholders(*translation), Placeholders(key)) << key;
            EXPECT_EQ(Accelerators(*translation), Accelerators(key)) << key;
            EXPECT_EQ(translation->find('\r'), std::string::npos) << key;
        }
    }
}

TEST(CatalogDataTest, SwedishHoldsTheHeaderOnly) {
    const auto catalog = TMoCatalog::LoadFile(test::BuiltCatalog("sv").string());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Size(), 0u);
    EXPECT_NE(catalog->Header().find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
}
