/*
 * Sets each test up with temporary application paths, a SQLite settings store, the test UI thread
 * and the test credentials prompt as services, and builds and runs download workers. Settings and
 * both Worker overloads produce a worker from the configuration's settings. Run attaches recording
 * handlers, starts the worker and pumps the UI thread until the worker has been freed.
 */
#include "TDownThreadFixture.h"

namespace cv::test {

void TDownThreadFixture::SetUp() {
    InitAppPaths(FDir.Path().string(), FProfile.DataHome().string());
    std::filesystem::create_directories(AppPaths().DownloadFolder);
    FRegistry = std::make_unique<TSqliteRegistry>();
    Services().Registry = FRegistry.get();
    Services().UiThread = &FUi;
    Services().CredentialsPrompt = &FPrompt;
    FLog.Reset();
}

TDownSettings TDownThreadFixture::Settings(const std::string& file) const {
    // A relative name is resolved inside the test's folder, while an absolute path is kept as
    // given.
    return DownSettingsFromConfig(std::filesystem::path(file).is_absolute() ? file : File(file).string());
}

std::shared_ptr<TDownThread> TDownThreadFixture::Worker(const std::string& url, const std::string& file) {
    return Worker(url, Settings(file));
}

std::shared_ptr<TDownThread> TDownThreadFixture::Worker(const std::string& url,
                                                        const TDownSettings& settings) {
    return TDownThread::Create(url, settings);
}

TWorkerRun TDownThreadFixture::Run(std::shared_ptr<TDownThread> worker,
                                   const std::function<void(TDownThread&, std::int64_t)>& onWork,
                                   const std::function<void(TDownThread&, std::int64_t)>& onBegin) {
    TWorkerRun run;
    // This is the id of the thread that pumps FUi. Each handler ANDs its own check into
    // AllOnUiThread, so a single call from another thread leaves it false.
    const auto ui = std::this_thread::get_id();
    worker->OnWorkBegin = [&run, ui, onBegin](TDownThread& sender, std::int64_t total) {
        run.AllOnUiThread = run.AllOnUiThread && std::this_thread::get_id() == ui;
        run.Begins.push_back(total);
        if (onBegin)
            onBegin(sender, total);
    };
    worker->OnWork = [&run, ui, onWork](TDownThread& sender, std::int64_t done) {
        run.AllOnUiThread = run.AllOnUiThread && std::this_thread::get_id() == ui;
        run.Work.push_back(done);
        if (onWork)
            onWork(sender, done);
    };
    worker->OnFinish = [&run, ui](TDownThread& sender, std::int32_t code) {
        run.AllOnUiThread = run.AllOnUiThread && std::this_thread::get_id() == ui;
        run.Finished = true;
        run.ResultCode = code;
        run.ErrorText = sender.ErrorText;
    };
    worker->Start();
    // Only a weak reference is kept. Dropping the test's strong one lets the worker's own lifetime
    // end the loop. Run is also captured by reference, so it is returned only after no handler can
    // write to it.
    const std::weak_ptr<TDownThread> alive = worker;
    worker.reset();
    EXPECT_TRUE(FUi.RunUntil([&] { return alive.expired(); }, std::chrono::seconds(120)));
    return run;
}

} // namespace cv::test
