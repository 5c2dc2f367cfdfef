// The pause point the installation run uses while its cancel question is open: a paused worker hands
// no progress over and does not count as stalled or slow; resumed, it completes the same file; cancelled
// while paused, it ends without a finish and removes its file.
#include "TDownThreadFixture.h"

#include "support/THttpTestServer.h"

#include <chrono>
#include <thread>

using namespace cv;
using namespace cv::test;

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t PackageSize = 8ULL * 1024 * 1024;

class PauseTest : public TDownThreadFixture {
protected:
    void SetUp() override {
        TDownThreadFixture::SetUp();
        // About 12 MB/s, so that the transfer is still running when the test pauses it.
        FServer.Routes().Get("/setup.msi", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(PackageSize, "application/octet-stream",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         const std::size_t block = std::min<std::size_t>(length, 64 * 1024);
                                         std::this_thread::sleep_for(5ms);
                                         const std::string data = PatternBytes(offset, block);
                                         return sink.write(data.data(), data.size());
                                     });
        });
        FServer.Start();
    }

    // Starts a worker whose transfer counts as stalled after one second without data (and as too
    // slow after one second under the minimum speed), and processes hand-overs until its first
    // progress report.
    std::weak_ptr<TDownThread> StartPaused() {
        TDownSettings settings = Settings();
        settings.StallSeconds = 1;
        settings.MinimumSpeedSeconds = 1;
        std::shared_ptr<TDownThread> worker = Worker(FServer.Url("/setup.msi"), settings);
        worker->OnWork = [this](TDownThread&, std::int64_t done) { FWork.push_back(done); };
        worker->OnFinish = [this](TDownThread&, std::int32_t code) { FResult = code; };
        worker->Start();
        EXPECT_TRUE(FUi.RunUntil([this] { return !FWork.empty(); }));
        worker->Pause();
        return worker;
    }

    // The UI goes on processing messages while a question is open.
    void KeepUiBusy(std::chrono::milliseconds time) {
        FUi.RunUntil([] { return false; }, time);
    }

    THttpTestServer FServer;
    std::vector<std::int64_t> FWork;
    std::optional<std::int32_t> FResult;
};

} // namespace

TEST_F(PauseTest, PausedWorkerReportsNothingAndResumesWhereItStopped) {
    const std::weak_ptr<TDownThread> worker = StartPaused();
    const std::size_t reports = FWork.size();

    KeepUiBusy(2500ms);
    EXPECT_EQ(FWork.size(), reports) << "no progress while paused";
    ASSERT_FALSE(worker.expired())
        << "a pause longer than the stall and speed windows does not end the transfer";

    worker.lock()->Resume();
    ASSERT_TRUE(FUi.RunUntil([&] { return worker.expired(); }));

    EXPECT_EQ(FResult, 200);
    EXPECT_GT(FWork.size(), reports);
    EXPECT_TRUE(std::is_sorted(FWork.begin(), FWork.end()));
    EXPECT_EQ(FWork.back(), static_cast<std::int64_t>(PackageSize));
    EXPECT_TRUE(ReadFileText(File()) == PatternBytes(0, PackageSize)) << "the file is complete and in order";
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(PauseTest, CancelWhilePausedEndsWithoutFinishAndRemovesTheFile) {
    const std::weak_ptr<TDownThread> worker = StartPaused();
    KeepUiBusy(300ms);

    // The user answered the cancel question with Yes.
    worker.lock()->Cancelled = true;
    CancelRequested = true;
    ASSERT_TRUE(FUi.RunUntil([&] { return worker.expired(); }));

    EXPECT_FALSE(FResult.has_value());
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_FALSE(CancelRequested);
}
