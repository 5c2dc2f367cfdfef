// The Qt tray: the animation of a running check (frame after frame, from the first each time it
// starts), the static icon of the idle states, the two menus and the mouse switch.
#include "support/TQtTestApplication.h"
#include "ui/TQtTray.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace cv;

namespace {

// Each call builds a new icon, so the tests can tell one icon from another by comparing cacheKey
// values.
QIcon Solid(Qt::GlobalColor color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// The Qt test application is created once for the whole suite and destroyed after its last test.
class Tray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TQtTestApplication::Create(); }
    static void TearDownTestSuite() { test::TQtTestApplication::Destroy(); }

    // The callback captures this and returns the frame list for the mode. It can rely on FIdle,
    // FActive, FAutomatic and FManual because they are declared before FTray and so are
    // constructed before it.
    Tray()
        : FTray(nullptr, FIdle, FActive, [this](bool automatic) -> const std::vector<QIcon>& {
              return automatic ? FAutomatic : FManual;
          }) {
        // The idle menu needs a first action for the caption test to read back.
        FIdle.addAction("first");
        std::vector<QIcon> statics;
        // The tests index FStatic with TQtTray's static icon constants, so this list's order must
        // match the order those constants index.
        for (Qt::GlobalColor color :
             {Qt::black, Qt::red, Qt::darkRed, Qt::green, Qt::darkGreen, Qt::blue, Qt::darkBlue})
            statics.push_back(Solid(color));
        FStatic = statics;
        FTray.SetStaticIcons(statics);
    }
    // The cacheKey of the icon the tray shows now, compared against the keys of the icons the
    // fixture made.
    qint64 Shown() { return FTray.Icon().icon().cacheKey(); }

    QMenu FIdle;
    QMenu FActive;
    std::vector<QIcon> FAutomatic{Solid(Qt::cyan), Solid(Qt::magenta), Solid(Qt::yellow)};
    std::vector<QIcon> FManual{Solid(Qt::gray), Solid(Qt::lightGray), Solid(Qt::white)};
    std::vector<QIcon> FStatic;
    TQtTray FTray;
};

TEST_F(Tray, CheckingAnimatesTheModesFramesFromTheFirst) {
    FTray.ShowChecking(true);
    EXPECT_TRUE(FTray.Animating());
    EXPECT_EQ(FTray.Icon().contextMenu(), &FActive);
    EXPECT_EQ(Shown(), FAutomatic[0].cacheKey());
    // QTRY keeps processing events for up to 5000 ms, which lets the tray's frame timer run.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(), FAutomatic[1].cacheKey(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Shown(), FAutomatic[2].cacheKey(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(Shown(), FAutomatic[0].cacheKey(), 5000); // wraps to the first

    // Going idle stops the animation, switches to the idle menu and shows the static icon for the
    // kind and mode.
    FTray.ShowIdle(TTrayIconKind::UpdatesAvailable, false);
    EXPECT_FALSE(FTray.Animating());
    EXPECT_EQ(FTray.Icon().contextMenu(), &FIdle);
    EXPECT_EQ(Shown(), FStatic[TQtTray::IconAvailableManual].cacheKey());

    // A new check starts on frame 0 of the manual list, not where the earlier animation stopped.
    FTray.ShowChecking(false);
    EXPECT_EQ(Shown(), FManual[0].cacheKey());
}

TEST_F(Tray, IdleIconsByKindAndMode) {
    struct TCase {
        TTrayIconKind Kind;
        bool Automatic;
        TQtTray::TStaticIcon Expected;
    };
    const TCase cases[] = {
        {TTrayIconKind::Idle, true, TQtTray::IconIdleAutomatic},
        {TTrayIconKind::Idle, false, TQtTray::IconIdleManual},
        {TTrayIconKind::UpdatesAvailable, true, TQtTray::IconAvailableAutomatic},
        {TTrayIconKind::CheckFailed, true, TQtTray::IconFailedAutomatic},
        {TTrayIconKind::CheckFailed, false, TQtTray::IconFailedManual},
    };
    // Each case shows an idle state and checks the icon at the index the case names; the index is
    // printed on failure.
    for (const TCase& c : cases) {
        FTray.ShowIdle(c.Kind, c.Automatic);
        EXPECT_EQ(Shown(), FStatic[c.Expected].cacheKey()) << static_cast<int>(c.Expected);
    }
    // Icons the theme could not load show the first one.
    FTray.SetStaticIcons({FStatic[0]});
    // With a single static icon, a kind whose index lies past the end shows FStatic[0].
    FTray.ShowIdle(TTrayIconKind::CheckFailed, true);
    EXPECT_EQ(Shown(), FStatic[0].cacheKey());
}

TEST_F(Tray, WithTheMouseOffTheIconHasNoMenuAndTheEntryKeepsItsCaption) {
    // With the mouse off there is no context menu, even while checking. Turning the mouse back on
    // attaches the menu of the current state, which here is the active one.
    FTray.SetMouseEnabled(false);
    EXPECT_EQ(FTray.Icon().contextMenu(), nullptr);
    FTray.ShowChecking(true);
    EXPECT_EQ(FTray.Icon().contextMenu(), nullptr);
    FTray.SetMouseEnabled(true);
    EXPECT_EQ(FTray.Icon().contextMenu(), &FActive);
    // The caption goes to the first action of the idle menu.
    FTray.SetShowEntryCaption("2 updates available");
    EXPECT_EQ(FIdle.actions().value(0)->text(), "2 updates available");
}

} // namespace
