#include "core/uLogger.h"

#include "core/uServices.h"
#include "support/TFakeClock.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestMessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace cv;

namespace {

class LoggerTest : public test::TServicesFixture {
protected:
    void SetUp() override {
        Services().Clock = &FClock;
        Services().MessageBox = &FBoxes;
    }
    std::string LogPath() const { return (FDir.Path() / "CVUpdater.log").string(); }
    std::string Contents() const { return test::ReadFileText(LogPath()); }

    test::TTempDir FDir;
    test::TFakeClock FClock{TDateTime::Encode(2012, 2, 2, 10, 39, 5, 42)};
    test::TTestMessageBox FBoxes;
};

} // namespace

TEST_F(LoggerTest, WritesTimeStampLevelTabAndCrLf) {
    TLogger log(LogPath());
    log.Info("X");
    log.Write(llError, "first\r\nsecond");
    EXPECT_EQ(Contents(), "2012-02-02 10:39:05.042 [INFO]\tX\r\n"
                          "2012-02-02 10:39:05.042 [ERROR]\tfirst\r\nsecond\r\n");
}

TEST_F(LoggerTest, CreationEmptiesThePreviousRunsFile) {
    test::WriteFileText(LogPath(), "old run\r\n");
    TLogger log(LogPath());
    EXPECT_EQ(Contents(), "");
    log.Warning("new");
    EXPECT_EQ(Contents(), "2012-02-02 10:39:05.042 [WARNING]\tnew\r\n");
}

TEST_F(LoggerTest, ThresholdFiltersLowerLevels) {
    struct Case {
        std::uint8_t threshold;
        std::string expected;
    };
    for (const Case& c : {Case{0, "DIWE"}, Case{2, "WE"}, Case{3, "E"}, Case{4, ""}}) {
        TLogger log(LogPath());
        log.SetThreshold(c.threshold);
        log.Debug("D");
        log.Info("I");
        log.Warning("W");
        log.Error("E");
        std::string letters;
        const std::string text = Contents();
        for (std::size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', tab + 1))
            letters += text[tab + 1];
        EXPECT_EQ(letters, c.expected) << "threshold " << int(c.threshold);
    }
}

TEST_F(LoggerTest, DeletedFileIsRecreatedByTheNextLine) {
    TLogger log(LogPath());
    log.Info("before");
    std::filesystem::remove(LogPath());
    log.Info("after");
    EXPECT_EQ(Contents(), "2012-02-02 10:39:05.042 [INFO]\tafter\r\n");
}

TEST_F(LoggerTest, LinesAfterCloseAreDroppedWithoutTouchingTheFile) {
    TLogger log(LogPath());
    log.Info("kept");
    log.Close();
    log.Error("late");
    EXPECT_EQ(Contents(), "2012-02-02 10:39:05.042 [INFO]\tkept\r\n");
}

TEST_F(LoggerTest, UncreatableFileShowsOneBoxAndDropsLines) {
    TLogger log((FDir.Path() / "missing" / "CVUpdater.log").string());
    log.Error("nowhere");
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Text.rfind("Fatal error initializing log system: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(FDir.Path() / "missing"));
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveLines) {
    TLogger log(LogPath());
    const std::string a(2000, 'a'), b(2000, 'b');
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            log.Info(a);
    });
    for (int i = 0; i < 200; ++i)
        log.Info(b);
    worker.join();
    const std::string text = Contents();
    std::size_t lines = 0;
    for (std::size_t pos = 0; pos < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string body = text.substr(pos + 31, end - pos - 31);
        EXPECT_TRUE(body == a || body == b);
        pos = end + 2;
    }
    EXPECT_EQ(lines, 400u);
}
