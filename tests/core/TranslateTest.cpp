/*
 * Tests how the language code is chosen from the environment, how catalog names are formed, and
 * how translated and formatted texts behave, including the fallback to English. InitTranslations
 * sets state for the whole process, so the fixture resets it after each test, and the broken-key
 * test resets it before it starts. Catalogs come from the built updater's folder, or from one
 * written next to a fake executable, so results do not depend on the system locale. FormatText
 * checks that each placeholder matches its argument, and FormatTranslated falls back to the
 * English key whenever a translation's placeholders differ from the key's.
 */
#include "core/uTranslate.h"

#include "support/I18nTestSupport.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace cv;

namespace {

class TranslateTest : public ::testing::Test {
protected:
    void TearDown() override { ResetTranslations(); }
};

// Keys with Windows line breaks, which must still find the catalog's entries.
const char* const SkipQuestion =
    "Are you sure to skip this update?\r\nYou can always restore skipped updates in the 'Settings' dialog.";
const char* const DownloadFolderMessage =
    "The updater was not able to create the temporary download directory.\r\n\r\nFor further information "
    "look at the log file and contact your administrator!";

} // namespace

// LANG wins over the user locale when set, and the code is cut at the first dot, so "pl.UTF-8.x"
// gives "pl" and an "@" modifier after the dot goes too. "no_NO" becomes "nb_NO", and codes
// containing "/" or ".." give an empty code.
TEST(LanguageChoiceTest, TakesLangThenTheUserLocaleCutAtTheFirstDot) {
    struct TCase {
        const char* Lang;
        const char* UserLocale;
        const char* Code;
    };
    const TCase cases[] = {
        {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"},
        {"ja_JP", "", "ja_JP"},
        {"", "sv_SE.UTF-8", "sv_SE"},
        {"", "no_NO.UTF-8", "nb_NO"},
        {"", "nl_NL.ISO-8859-1@euro", "nl_NL"},
        {"pl.UTF-8.x", "", "pl"},
        {"", "", ""},
        {"C.UTF-8", "", "C"},
        // A code that could not name a catalog folder reaches no file.
        {"../../../etc/x", "", ""},
        {"de/../../x", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Lang) + " | " + c.UserLocale);
        EXPECT_EQ(ChooseLanguageCode(c.Lang, c.UserLocale), c.Code);
    }
}

// With LANG removed, LC_ALL wins over LC_MESSAGES, and an empty LC_ALL passes the choice to
// LC_MESSAGES. Once LANG is set, it wins over both.
TEST(LanguageChoiceTest, UserLocaleComesFromLcAllThenLcMessages) {
    test::TEnvVar lang("LANG", std::nullopt);
    {
        test::TEnvVar all("LC_ALL", "it_IT.UTF-8");
        test::TEnvVar messages("LC_MESSAGES", "fr_FR.UTF-8");
        EXPECT_EQ(LanguageCodeFromEnvironment(), "it_IT");
    }
    test::TEnvVar all("LC_ALL", "");
    test::TEnvVar messages("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(LanguageCodeFromEnvironment(), "fr_FR");
    test::TEnvVar langSet("LANG", "es_ES.UTF-8");
    EXPECT_EQ(LanguageCodeFromEnvironment(), "es_ES");
}

// The full code comes first, then its first two letters, with no duplicate when they are the same;
// an empty code gives no candidates, and catalog names use backslash separators.
TEST(LanguageChoiceTest, TriesTheFullCodeThenItsFirstTwoLetters) {
    EXPECT_EQ(CatalogCandidates("de_DE"), (std::vector<std::string>{"de_DE", "de"}));
    EXPECT_EQ(CatalogCandidates("de"), (std::vector<std::string>{"de"}));
    EXPECT_TRUE(CatalogCandidates("").empty());
    EXPECT_EQ(CatalogName("de"), "locale\\de\\LC_MESSAGES\\default.mo");
}

// The probe only records whether German is installed on the machine; LC_MESSAGES is set back to
// "C" so the lookup cannot lean on the system locale.
TEST_F(TranslateTest, GermanFromLangWithoutTheSystemLocaleInstalled) {
    // The machine need not know de_DE at all: the lookup reads the catalog itself.
    const bool systemHasGerman = std::setlocale(LC_MESSAGES, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_MESSAGES, "C");
    RecordProperty("system_has_de_DE", systemHasGerman ? "yes" : "no");

    test::TEnvVar lang("LANG", "de_DE.UTF-8");
    // The code "de_DE" finds no catalog of its own and falls back to the "de" catalog.
    const TTranslationSource source = InitTranslations(test::BuiltUpdater().string());
    EXPECT_EQ(source.Code, "de_DE");
    EXPECT_EQ(source.Catalog, "locale\\de\\LC_MESSAGES\\default.mo");
    EXPECT_EQ(cv::gettext("Warning"), "Warnung");
    // Placeholders in the German text come in the same order as in the key, so the translation is
    // used.
    EXPECT_EQ(FormatTranslated("%d updates available", 5), "5 Updates verfügbar");
    EXPECT_EQ(FormatTranslated("Downloading %s (%d/%d)...", "CVbridge", 1, 3),
              "CVbridge wird heruntergeladen (1/3)...");
}

// Japanese finds no catalog and reports an empty name. Swedish loads a catalog yet still gives the
// checked texts in English.
TEST_F(TranslateTest, LanguagesWithoutTextsStayEnglish) {
    struct TCase {
        const char* Lang;
        const char* UserLocale;
        const char* Catalog;
    };
    const TCase cases[] = {
        {"ja_JP.UTF-8", "", ""},
        {"", "sv_SE.UTF-8", "locale\\sv\\LC_MESSAGES\\default.mo"},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Lang) + " | " + c.UserLocale);
        test::TEnvVar lang("LANG", c.Lang);
        test::TEnvVar all("LC_ALL", c.UserLocale);
        // LC_MESSAGES is removed so that only LANG and LC_ALL decide.
        test::TEnvVar messages("LC_MESSAGES", std::nullopt);
        EXPECT_EQ(InitTranslations(test::BuiltUpdater().string()).Catalog, c.Catalog);
        EXPECT_EQ(cv::gettext("Warning"), "Warning");
        EXPECT_EQ(FormatTranslated("%d updates available", 5), "5 updates available");
    }
}

// Missing keys, a key that differs only by a trailing space, and the empty key all come back
// unchanged.
TEST_F(TranslateTest, MissingEntryGivesTheEnglishText) {
    InitTranslations(test::BuiltUpdater().string(), "de_DE");
    EXPECT_EQ(cv::gettext("Server:"), "Server:");
    EXPECT_EQ(cv::gettext("Warning "), "Warning ");
    EXPECT_EQ(cv::gettext(""), "");
}

// The CR LF form of a key finds the entry, and the translation keeps CR LF.
TEST_F(TranslateTest, WindowsLineBreaksAreLookedUpAsTheCatalogsLineBreaks) {
    InitTranslations(test::BuiltUpdater().string(), "de");
    EXPECT_EQ(cv::gettext(SkipQuestion),
              "Möchten Sie dieses Update wirklich überspringen?\r\nÜbersprungene Updates "
              "können Sie jederzeit im Dialog 'Einstellungen' wiederherstellen.");
    const std::string folder = cv::gettext(DownloadFolderMessage);
    EXPECT_TRUE(folder.starts_with("Das Update-Programm konnte das temporäre Download-Verzeichnis nicht "
                                   "anlegen.\r\n\r\nWeitere"))
        << folder;
    const std::string restart =
        cv::gettext("You must restart your system for the configuration changes made to "
                    "take effect. \r\nClick Yes to restart now or No if you plan to "
                    "restart manually later.");
    EXPECT_NE(restart.find("neu starten"), std::string::npos) << restart;
    // The catalog's own "\n" form is found as well.
    EXPECT_NE(cv::gettext("Are you sure to skip this update?\nYou can always restore skipped updates in the "
                          "'Settings' dialog."),
              "Are you sure to skip this update?\nYou can always restore skipped updates in the 'Settings' "
              "dialog.");
}

// Every entry's translation changes the placeholder sequence through another kind, a different
// order, a missing or extra placeholder, or an added %n. Each is rejected, and the English key is
// formatted instead.
TEST_F(TranslateTest, TranslationsWithOtherPlaceholdersAreNotUsed) {
    test::TTempDir dir;
    const auto exe = dir.Path() / "cvupdater";
    test::WriteFileText(exe, "not an executable with a marker");
    test::WriteDiskCatalog(exe, "de",
                           {{"%d updates available", "%s Updates verfügbar"},
                            {"Installing %s...", "Installiere..."},
                            {"Downloading %s (%d/%d)...", "(%d/%d) %s wird heruntergeladen"},
                            {"Upgrades %s from version %s to %s.", "Aktualisiert %s von %s auf %s %n."},
                            {"Installs %s %s.", "Installiert %s %s %s."},
                            {"1 update available", "%s%s%s%s"},
                            {"The server %s requires authentication.", "Server %s (100%%) verlangt %s"},
                            {"Update Summary:", "Zusammenfassung (100%%):"},
                            {"Version: ", "Version: "}});
    ASSERT_EQ(InitTranslations(exe.string(), "de_DE").Catalog, "locale\\de\\LC_MESSAGES\\default.mo");

    EXPECT_EQ(FormatTranslated("%d updates available", 4), "4 updates available");
    EXPECT_EQ(FormatTranslated("Installing %s...", "CVbridge"), "Installing CVbridge...");
    EXPECT_EQ(FormatTranslated("Downloading %s (%d/%d)...", "CVbridge", 1, 2),
              "Downloading CVbridge (1/2)...");
    EXPECT_EQ(FormatTranslated("Upgrades %s from version %s to %s.", "A", "1", "2"),
              "Upgrades A from version 1 to 2.");
    // The translation has three %s, so English is used; the empty first argument leaves two
    // spaces.
    EXPECT_EQ(FormatTranslated("Installs %s %s.", "", "A"), "Installs  A.");
    // "%s%s%s%s" against a key with no placeholders is rejected even without any formatting.
    EXPECT_EQ(cv::gettext("1 update available"), "1 update available");
    EXPECT_EQ(FormatTranslated("The server %s requires authentication.", "http://h"),
              "The server http://h requires authentication.");
    // A literal "%%" is no placeholder: the translation stays in use.
    EXPECT_EQ(FormatTranslated("Update Summary:"), "Zusammenfassung (100%):");
}

// Each conversion must match its argument in kind, one to one; "%%" gives "%", and substituted
// text is not scanned again. A wrong count or kind, %n, a width or a trailing "%" all make the
// result test false.
TEST(FormatTextTest, FillsOnlyMatchingPlaceholders) {
    EXPECT_EQ(FormatText("%s: %d of %d", {"A", 1, 2}), "A: 1 of 2");
    EXPECT_EQ(FormatText("100%% %s", {"done"}), "100% done");
    EXPECT_EQ(FormatText("%s", {std::string("%d %s %n")}), "%d %s %n");
    EXPECT_EQ(FormatText("%d", {-7LL}), "-7");
    EXPECT_EQ(FormatText("no placeholders", {}), "no placeholders");
    struct TCase {
        const char* Name;
        const char* Format;
        std::initializer_list<TFormatArg> Args;
    };
    const TCase bad[] = {
        {"too few arguments", "%s %s", {"a"}}, {"too many arguments", "%s", {"a", "b"}},
        {"number for text", "%s", {1}},        {"text for number", "%d", {"1"}},
        {"unsupported conversion", "%n", {1}}, {"width", "%5d", {1}},
        {"percent at the end", "50%", {}},
    };
    for (const TCase& c : bad) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(FormatText(c.Format, c.Args));
    }
}

// With no catalog loaded, text given for %d makes FormatTranslated return the key unfilled.
TEST(FormatTextTest, ABrokenKeyIsShownUnfilledRatherThanMisformatted) {
    ResetTranslations();
    EXPECT_EQ(FormatTranslated("%d updates available", "five"), "%d updates available");
}

// Each conversion is kept whole with its flags, width, precision and length; "%%" is skipped, and
// a lone trailing "%" counts as one entry.
TEST(FormatTextTest, PlaceholderSequences) {
    EXPECT_EQ(Placeholders("Downloading %s (%d/%d)..."), (std::vector<std::string>{"%s", "%d", "%d"}));
    EXPECT_EQ(Placeholders("100%% sure %-5.2lf"), (std::vector<std::string>{"%-5.2lf"}));
    EXPECT_EQ(Placeholders("ends in %"), (std::vector<std::string>{"%"}));
    EXPECT_TRUE(Placeholders("plain").empty());
}
