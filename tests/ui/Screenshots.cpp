// Renders the window and the tray's icons into PNG files (offscreen), so that a reviewer sees the
// interface without a desktop: scripts/screenshots runs it. Not a test of CTest.
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uUReg.h"
#include "platform/linux/TLinuxShell.h"
#include "support/MsiPackages.h"
#include "support/THttpTestServer.h"
#include "support/TQtTestApplication.h"
#include "support/TSearchFixture.h"
#include "support/TTestMessageBox.h"
#include "support/uBuiltTheme.h"
#include "support/uFindChild.h"
#include "ui/uAbout.h"
#include "ui/uAuthInfo.h"
#include "ui/uBasicAuthOffer.h"
#include "ui/uMain.h"
#include "ui/uProgress.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <thread>

using namespace cv;
using namespace cv::test;

namespace {

// The output folder comes from CV_SCREENSHOT_DIR when it is set, otherwise from a screenshots
// folder next to the binary folder. getenv is called once to test the variable and once to read
// it.
const QString Folder = QString::fromLocal8Bit(
    std::getenv("CV_SCREENSHOT_DIR") ? std::getenv("CV_SCREENSHOT_DIR") : CV_BIN_DIR "/../screenshots");

// The folder is created on each call. The widget's current rendering is grabbed and written as
// PNG. A failed save fails the test and reports the path, and each saved path is printed on
// standard output.
void Save(QWidget& widget, const char* name) {
    QDir().mkpath(Folder);
    const QString path = Folder + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
    std::printf("%s\n", path.toLocal8Bit().constData());
}

class Screenshots : public TSearchFixture {
protected:
    // One application object serves the whole suite: it is created before the first test and
    // destroyed after the last.
    static void SetUpTestSuite() { TQtTestApplication::Create(); }
    static void TearDownTestSuite() { TQtTestApplication::Destroy(); }

    // Message boxes and fatal stops go to test doubles, so no real dialog blocks the offscreen
    // run. The system reports no connection.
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
    // Each name is a .ico file in the theme folder. The sixteen names fill two bands of eight
    // columns.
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
    // The width is 60 plus eight 70-pixel columns, which gives 620. The height holds two bands of
    // four 56-pixel rows, 2*224+40, which gives 488.
    sheet.setFixedSize(60 + 70 * 8, 2 * (4 * 56) + 40);
    sheet.setAutoFillBackground(true);
    int index = 0;
    for (const char* icon : icons) {
        // Example: index 9 lands in column 1 of band 1, at x 30+70=100, with the band starting at
        // y 1*(224+20)=244.
        const int column = index % 8;
        const int band = index / 8;
        QImageReader reader(QString::fromStdString(AppPaths().ThemeFolder + icon + ".ico"));
        QIcon loaded;
        // An .ico can hold several images. Each one is added to the QIcon, so pixmap() can pick
        // the closest one for each requested size. The first image is read before jumpToNextImage
        // is asked.
        for (bool more = true; more; more = reader.jumpToNextImage())
            loaded.addPixmap(QPixmap::fromImage(reader.read()));
        int y = band * (4 * 56 + 20);
        for (int size : sizes) {
            // The labels are children of the sheet, which deletes them when it goes out of scope.
            auto* label = new QLabel(&sheet);
            label->setPixmap(loaded.pixmap(size, size));
            // Each size gets a 56x52 cell with a centred pixmap, and the cells stack downward 56
            // pixels apart.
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
    // The installed 6.18.0 is older than the 6.20.0 the document lists for the same upgrade code.
    Install(bridge, "6.18.0");
    WriteDocument({{"CVbridge", bridge, "6.20.0",
                    "<ReleaseDate>15.03.2026</ReleaseDate><InfoURL>http://127.0.0.1/notes.html</InfoURL>"},
                   {"Calvarin Address Book", "{11111111-2222-3333-4444-555555555555}", "2.1.0", ""},
                   {"Calvarin Docstore Client", "{22222222-3333-4444-5555-666666666666}", "1.4.2", ""}});
    TMainForm form({});
    form.ReopenPage(0);
    form.Show();
    auto& tree = test::FindChild<QTreeWidget>(form, "TreeViewUpdates");
    // The first child of the first top-level item is made current before the grab, so the picture
    // shows a selection. The tree must hold such an item.
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    Save(form, "updates-page");
}

TEST_F(Screenshots, NoUpdates) {
    // Nothing is installed or written by this test, unlike UpdateSelection.
    TMainForm form({});
    form.ReopenPage(0);
    form.Show();
    Save(form, "no-updates-page");
}

// A real run on the progress page: a slow download caught midway and then cancelled, and a run that
// ends with one installed and one missing package.
TEST_F(Screenshots, ProgressPage) {
    TLinuxShell shell{{.Installer = CvMsiExecPath().string()}};
    Services().Shell = &shell;
    THttpTestServer server;
    const std::string sample = ReadFileText(Package("sample-1.0"));
    server.Routes().Get("/slow/sample.msi", [&](const httplib::Request&, httplib::Response& res) {
        // The slow route pads the package with 24 MiB of zeros. It sends chunks of at most 64 KiB,
        // 5 ms apart, so 24 MiB takes 384 chunks, about two seconds or more. The shared_ptr keeps
        // the data alive inside the provider after the handler returns.
        const auto data = std::make_shared<std::string>(sample + std::string(24 * 1024 * 1024, '\0'));
        res.set_content_provider(data->size(), "application/x-msi",
                                 [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                     return sink.write(data->data() + offset,
                                                       std::min<std::size_t>(length, 64 * 1024));
                                 });
    });
    server.Routes().Get("/sample.msi", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(sample, "application/x-msi");
    });
    server.Start();
    // Both runs list the sample at the given path plus a second product whose URL has no route on
    // the server.
    const auto document = [&](const std::string& samplePath) {
        WriteDocumentText("<Products><Product><Name>Calvarin Sample</Name><UpgradeCode>" + SampleUpgradeCode +
                          "</UpgradeCode><Version>1.0.0</Version><URL>" + server.Url(samplePath) +
                          "</URL></Product><Product><Name>Calvarin Address Book</Name><UpgradeCode>" +
                          OtherUpgradeCode + "</UpgradeCode><Version>3.1.4</Version><URL>" +
                          server.Url("/missing/AddressBook.msi") + "</URL></Product></Products>");
    };
    TMainForm form({});
    form.Show();
    // The progress page lives inside the main form. The same page is used by both runs below.
    auto* page = form.findChild<TWizardProgress*>();
    ASSERT_NE(page, nullptr);
    auto& bar = test::FindChild<QProgressBar>(*page, "ProgressBar");

    document("/slow/sample.msi");
    form.OpenPage(1, Search().GetUpdates());
    // The fake clock moves with the loop, so that the page can work out a speed.
    ASSERT_TRUE(FUiThread.RunUntil([&] {
        FClock.SetTickCount(FClock.TickCount() + 20);
        // The grab waits until the bar has a maximum above 100 and a value past a fifth of it,
        // which the padded download reaches midway.
        return bar.maximum() > 100 && bar.value() > bar.maximum() / 5;
    }));
    Save(form, "progress-running");
    // The Yes answer is queued before the cancel click, so no user input is needed while the run
    // is aborted.
    FBoxes.SetNextAnswer(TMsgResult::Yes);
    page->OnButtonCancelClick();
    Save(form, "progress-aborted");

    // The second run uses the unpadded route and opens the same page again. Only completion is
    // awaited.
    document("/sample.msi");
    form.OpenPage(1, Search().GetUpdates());
    ASSERT_TRUE(FUiThread.RunUntil([&] { return page->Run().State() == rsCompleted; }));
    Save(form, "progress-completed");
}

// The settings page, one picture per tab, with a proxy and a skipped update to show.
TEST_F(Screenshots, SettingsPage) {
    // The window's start loads the settings from the store.
    TUReg reg;
    reg.WriteString("", "updateserverurl", "https://groupware.example/updates/update.xml");
    reg.WriteBool("", "updateuseproxy", true);
    reg.WriteString("", "updateproxyurl", "proxy.example");
    reg.WriteInteger("", "updateproxyport", 3128);
    reg.WriteString("DOCSTORE", "username", "anna");
    reg.WriteString("DOCSTORE", "password", "secret");
    reg.WriteBool("DOCSTORE", "startup", false);
    // The skipped update and the proxy values above are in the store before the form is built.
    SkipUpdate("{11111111-2222-3333-4444-555555555555}", "2.1.0");
    TMainForm form({});
    form.OpenPage(2, std::nullopt);
    form.Show();
    auto& tabs = test::FindChild<QTabWidget>(form, "pcSettings");
    const char* const names[] = {"settings-general", "settings-connection", "settings-advanced",
                                 "settings-docstore"};
    // Each tab in turn is made current and grabbed. The names follow the tab order.
    for (int tab = 0; tab < tabs.count(); ++tab) {
        tabs.setCurrentIndex(tab);
        Save(form, names[tab]);
    }
    FSystem.SixtyFourBit = false; // and no web-folder components: the hint instead of the fields
    // Leaving tab 3 and coming back to it lets that tab pick up the changed flag before the grab.
    tabs.setCurrentIndex(0);
    tabs.setCurrentIndex(3);
    Save(form, "settings-docstore-unusable");
}

TEST_F(Screenshots, BasicAuthenticationOffer) {
    Config().productname = "Calvarin Updater";
    TfrmAuthInfo offer;
    offer.show();
    Save(offer, "basic-auth-offer");
}

TEST_F(Screenshots, AboutBox) {
    TAboutBox about;
    about.show();
    Save(about, "about-box");
}

TEST_F(Screenshots, CredentialsPrompt) {
    Config().productname = "Calvarin Updater";
    // The message carries a %s placeholder. A server address and a user name are passed alongside
    // it.
    TAuthInfoDialog dialog({"The server %s requires authentication. Please provide your credentials.",
                            "https://updates.example", "alice"});
    dialog.show();
    Save(dialog, "credentials-prompt");
}

} // namespace
