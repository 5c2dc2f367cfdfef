// Renders the window and the tray's icons into PNG files (offscreen), so that a reviewer sees the
// interface without a desktop: scripts/screenshots runs it. Not a test of CTest.
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "support/TQtTestApplication.h"
#include "support/TSearchFixture.h"
#include "support/TTestMessageBox.h"
#include "support/uBuiltTheme.h"
#include "support/uFindChild.h"
#include "ui/uAbout.h"
#include "ui/uAuthInfo.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <cstdlib>

using namespace cv;
using namespace cv::test;

namespace {

const QString Folder = QString::fromLocal8Bit(
    std::getenv("CV_SCREENSHOT_DIR") ? std::getenv("CV_SCREENSHOT_DIR") : CV_BIN_DIR "/../screenshots");

void Save(QWidget& widget, const char* name) {
    QDir().mkpath(Folder);
    const QString path = Folder + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
    std::printf("%s\n", path.toLocal8Bit().constData());
}

class Screenshots : public TSearchFixture {
protected:
    static void SetUpTestSuite() { TQtTestApplication::Create(); }
    static void TearDownTestSuite() { TQtTestApplication::Destroy(); }

    void SetUp() override {
        TSearchFixture::SetUp();
        test::UseBuiltTheme();
        Services().MessageBox = &FBoxes;
        Services().FatalStop = &FFatal;
        FSystem.Connected = false;
    }
    TTestMessageBox FBoxes;
    TTestFatalStop FFatal;
};

TEST_F(Screenshots, TrayIcons) {
    const char* const icons[] = {"app",
                                 "idle_automatic",
                                 "updates_available_automatic",
                                 "updatecheck_failed_automatic",
                                 "active_automatic_0",
                                 "active_automatic_1",
                                 "active_automatic_2",
                                 "idle_manual",
                                 "updates_available_manual",
                                 "updatecheck_failed_manual",
                                 "active_manual_0",
                                 "active_manual_1",
                                 "active_manual_2",
                                 "important_update",
                                 "optional_update",
                                 "default"};
    const int sizes[] = {16, 24, 32, 48};
    QWidget sheet;
    sheet.setFixedSize(60 + 70 * 8, 2 * (4 * 56) + 40);
    sheet.setAutoFillBackground(true);
    int index = 0;
    for (const char* icon : icons) {
        const int column = index % 8;
        const int band = index / 8;
        QImageReader reader(QString::fromStdString(AppPaths().ThemeFolder + icon + ".ico"));
        QIcon loaded;
        for (bool more = true; more; more = reader.jumpToNextImage())
            loaded.addPixmap(QPixmap::fromImage(reader.read()));
        int y = band * (4 * 56 + 20);
        for (int size : sizes) {
            auto* label = new QLabel(&sheet);
            label->setPixmap(loaded.pixmap(size, size));
            label->setGeometry(30 + column * 70, y + 4, 56, 52);
            label->setAlignment(Qt::AlignCenter);
            y += 56;
        }
        ++index;
    }
    Save(sheet, "tray-icons");
}

TEST_F(Screenshots, UpdateSelection) {
    const std::string bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
    Install(bridge, "6.18.0");
    WriteDocument({{"CVbridge", bridge, "6.20.0",
                    "<ReleaseDate>15.03.2026</ReleaseDate><InfoURL>http://127.0.0.1/notes.html</InfoURL>"},
                   {"Calvarin Address Book", "{11111111-2222-3333-4444-555555555555}", "2.1.0", ""},
                   {"Calvarin Docstore Client", "{22222222-3333-4444-5555-666666666666}", "1.4.2", ""}});
    TMainForm form({});
    form.ReopenPage(0);
    form.Show();
    auto& tree = test::FindChild<QTreeWidget>(form, "TreeViewUpdates");
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    Save(form, "updates-page");
}

TEST_F(Screenshots, NoUpdates) {
    TMainForm form({});
    form.ReopenPage(0);
    form.Show();
    Save(form, "no-updates-page");
}

TEST_F(Screenshots, AboutBox) {
    TAboutBox about;
    about.show();
    Save(about, "about-box");
}

TEST_F(Screenshots, CredentialsPrompt) {
    Config().productname = "Calvarin Updater";
    TAuthInfoDialog dialog({"The server %s requires authentication. Please provide your credentials.",
                            "https://updates.example", "alice"});
    dialog.show();
    Save(dialog, "credentials-prompt");
}

} // namespace
