/*
 * Checks that TranslateComponent walks a widget and everything it owns under German translations.
 * It replaces visible texts that have a catalog entry: window titles, button texts and tool tips,
 * group titles, tab, item and menu texts, and a caption kept in a custom property. Object names,
 * entered data and texts without an entry are left alone. The suite creates one QApplication and
 * loads the de_DE catalog before each test, resetting it afterwards, so a test that calls
 * ResetTranslations runs without a catalog. Toolkit texts are checked separately through
 * QCoreApplication::translate.
 */
#include "ui/uTranslateComponent.h"

#include "core/uTranslate.h"

#include "TCaptionLabel.h"
#include "support/I18nTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace cv;

namespace {

class TranslateComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        // argc and argv are static because QApplication keeps references to them for its whole
        // life. The instance is made once and shared by every test.
        static char name[] = "cv_i18n_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    // Loads the de_DE catalog for the built updater before each test, so the expectations below
    // are the German texts.
    void SetUp() override { InitTranslations(test::BuiltUpdater().string(), "de_DE"); }
    void TearDown() override { ResetTranslations(); }
};

} // namespace

TEST_F(TranslateComponentTest, TranslatesEveryTextOfAFrameAndWhatItOwns) {
    QWidget frame;
    // Object names and entered data look like translatable texts on purpose; the last checks
    // confirm they are left unchanged.
    frame.setObjectName("Warning");
    frame.setWindowTitle("Configuration");
    auto* layout = new QVBoxLayout(&frame);
    auto* label = new QLabel("Status:", &frame);
    label->setObjectName("Label1");
    label->setToolTip("Software Update for Web Folders (KB907306)");
    auto* button = new QPushButton("&Cancel", &frame);
    button->setObjectName("ButtonCancel");
    button->setToolTip("Close");
    auto* check = new QCheckBox("Use Proxy", &frame);
    auto* group = new QGroupBox("Update Server", &frame);
    auto* tabs = new QTabWidget(&frame);
    tabs->addTab(new QWidget, "General");
    tabs->addTab(new QWidget, "Docstore");
    auto* combo = new QComboBox(&frame);
    combo->addItems({"Daily", "Each 3 days", "Weekly"});
    auto* list = new QListWidget(&frame);
    list->addItem("Debug");
    auto* tree = new QTreeWidget(&frame);
    auto* top = new QTreeWidgetItem(tree, QStringList{"Important Updates"});
    auto* child = new QTreeWidgetItem(top, QStringList{"CVbridge"});
    auto* edit = new QLineEdit(&frame);
    edit->setText("Warning");
    edit->setPlaceholderText("URL:");
    auto* menu = new QMenu("&Settings", &frame);
    QAction* quit = menu->addAction("&Quit");
    auto* link = new test::TCaptionLabel(&frame);
    // The caption lives in its own property. Translating it goes through SetCaption, which also
    // refreshes the rendered label text.
    link->SetCaption("<link>View Logfile...</link>");
    for (QWidget* w :
         std::initializer_list<QWidget*>{label, button, check, group, tabs, combo, list, tree, edit, link})
        layout->addWidget(w);

    TranslateComponent(&frame);

    EXPECT_EQ(frame.windowTitle(), "Konfiguration");
    EXPECT_EQ(label->text(), "Status:");
    EXPECT_EQ(button->text(), "&Abbrechen");
    EXPECT_EQ(button->toolTip(), "Schließen");
    EXPECT_EQ(check->text(), "Proxy verwenden");
    EXPECT_EQ(group->title(), "Update-Server");
    EXPECT_EQ(tabs->tabText(0), "Allgemein");
    EXPECT_EQ(tabs->tabText(1), "Docstore");
    EXPECT_EQ(combo->itemText(0), "Täglich");
    EXPECT_EQ(combo->itemText(1), "Alle 3 Tage");
    EXPECT_EQ(combo->itemText(2), "Wöchentlich");
    EXPECT_EQ(list->item(0)->text(), "Debug");
    EXPECT_EQ(top->text(0), "Wichtige Updates");
    EXPECT_EQ(child->text(0), "CVbridge");
    EXPECT_EQ(edit->placeholderText(), "URL:");
    EXPECT_EQ(menu->title(), "&Einstellungen");
    EXPECT_EQ(quit->text(), "&Beenden");
    EXPECT_EQ(link->Caption(), "<link>Protokolldatei anzeigen...</link>");
    EXPECT_EQ(link->text(), "<rendered><link>Protokolldatei anzeigen...</link>");
    // Texts without an entry, data and names stay as they were.
    EXPECT_EQ(label->toolTip(), "Software Update for Web Folders (KB907306)");
    EXPECT_EQ(edit->text(), "Warning");
    EXPECT_EQ(frame.objectName(), "Warning");
    EXPECT_EQ(button->objectName(), "ButtonCancel");
}

// A QAction without an explicit tool tip takes it from its text. Had TranslateComponent set the
// tool tip, a later text change would no longer show up in it.
TEST_F(TranslateComponentTest, UntranslatedActionKeepsItsDerivedToolTip) {
    QWidget window;
    auto* action = new QAction("Not in the catalog", &window);
    TranslateComponent(&window);
    action->setText("Changed later");
    EXPECT_EQ(action->toolTip(), "Changed later");
}

TEST_F(TranslateComponentTest, EnglishWithoutCatalogChangesNothing) {
    // Without a catalog, TranslateComponent must leave every text as it is.
    ResetTranslations();
    QWidget frame;
    auto* button = new QPushButton("&Cancel", &frame);
    TranslateComponent(&frame);
    EXPECT_EQ(button->text(), "&Cancel");
}

TEST_F(TranslateComponentTest, ToolkitTextsGoThroughTheCatalog) {
    InstallToolkitTranslator(*QApplication::instance());
    EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "Close"), "Schließen");
    // Apply stays in English, so texts without an entry in the toolkit catalog pass through
    // unchanged.
    EXPECT_EQ(QCoreApplication::translate("QDialogButtonBox", "Apply"), "Apply");
}
