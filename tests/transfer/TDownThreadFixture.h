// A download worker under test: an isolated profile with the real settings store, the test thread
// as the UI thread, an answered credentials prompt and the log read back.
#pragma once

#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TLogCapture.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"
#include "support/TTestCredentialsPrompt.h"
#include "support/TTestUiThread.h"
#include "transfer/uDownSettings.h"
#include "transfer/uDownThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

// What a worker delivered, recorded by its event handlers.
struct TWorkerRun {
    bool Finished = false;
    std::int32_t ResultCode = -100;
    std::string ErrorText;
    std::vector<std::int64_t> Begins;
    std::vector<std::int64_t> Work;
    bool AllOnUiThread = true;
};

class TDownThreadFixture : public TServicesFixture {
protected:
    void SetUp() override;

    // The settings the configuration gives a transfer into file (a name in the test's folder when
    // relative), for a test to change before it creates the worker.
    TDownSettings Settings(const std::string& file = "out.bin") const;
    // The worker for url writing into file, with the configuration's settings.
    std::shared_ptr<TDownThread> Worker(const std::string& url, const std::string& file = "out.bin");
    std::shared_ptr<TDownThread> Worker(const std::string& url, const TDownSettings& settings);
    // Starts the worker with recording handlers (onWork, when given, runs after the recording, on
    // the UI thread) and processes hand-overs until the worker has freed itself.
    TWorkerRun Run(std::shared_ptr<TDownThread> worker,
                   const std::function<void(TDownThread&, std::int64_t)>& onWork = {},
                   const std::function<void(TDownThread&, std::int64_t)>& onBegin = {});

    std::filesystem::path File(const std::string& name = "out.bin") const { return FDir.Path() / name; }
    std::vector<std::string> ErrorLines() const { return FLog.Lines("ERROR"); }

    TLogCapture FLog;
    TTempProfile FProfile;
    TTempDir FDir;
    std::unique_ptr<TSqliteRegistry> FRegistry;
    TTestUiThread FUi;
    TTestCredentialsPrompt FPrompt;
};

} // namespace cv::test
