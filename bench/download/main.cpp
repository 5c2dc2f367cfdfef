// Throughput of the download worker against curl: one large file from a loopback HTTP server,
// fetched alternately by `curl -s -o` and by TDownThread, whose progress events go to a UI-thread
// loop that does what the progress page does with them. Prints both throughputs, CPU time and peak
// memory, and as its last line "ratio=<worker throughput / curl throughput>".
//
//   cvbench-download [size in MiB (default 1024)] [runs per side (default 3)]

#include "bench/uMeasure.h"
#include "core/uConfig.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "install/uUtils.h"
#include "support/TTestUiThread.h"
#include "transfer/uDownSettings.h"
#include "transfer/uDownThread.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using cv::bench::CpuSeconds;
using cv::bench::Median;
using cv::bench::SelfPeakKiB;

namespace {

using Clock = std::chrono::steady_clock;

// The progress page's handling of the worker's events, without widgets: bar position, speed and
// size labels, then pending messages.
struct TProgressView {
    // Milliseconds from TickMs taken at OnWorkBegin; speeds are measured from here, and OnWork
    // moves it forward again if no time has passed yet.
    double StartTick = 0;
    std::int64_t Maximum = 0;
    std::int64_t Position = 0;
    std::string LabelSpeed;
    std::string LabelBytes;
    // Counts OnWork calls; nothing in the result depends on it.
    std::uint64_t Reports = 0;
};

// Steady-clock milliseconds since that clock's epoch, as a double; only differences between two
// calls carry meaning.
double TickMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

struct TSample {
    double Seconds = 0;
    double CpuSeconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

// The server runs in a child process so that its CPU time and memory count for neither side.
pid_t StartServer(std::uint64_t size, int& port) {
    // The child sends the port it bound back to the parent through this pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    // Taken before fork so the child can tell whether its parent died before the death signal
    // below was armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server is killed if the benchmark dies; the getppid check covers a parent that was
        // already gone before this call.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        close(pipeFds[0]);
        httplib::Server server;
        // A fixed 1 MiB pattern built once; being static, the provider lambda can use it without
        // capturing it.
        static const std::string block = [] {
            std::string bytes(1024 * 1024, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 31 + i / 4093) & 0xff);
            return bytes;
        }();
        server.Get("/file.bin", [size](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(size, "application/octet-stream",
                                     [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // The file is the block repeated: offset 1.5 MiB with
                                         // length 1 MiB gives at = 0.5 MiB and chunk = 0.5 MiB, so
                                         // one write never runs past the block's end and the
                                         // provider is called again for the rest.
                                         const std::size_t at = offset % block.size();
                                         const std::size_t chunk = std::min(length, block.size() - at);
                                         return sink.write(block.data() + at, chunk);
                                     });
        });
        // Either the bound port or -1; the parent gets that value unchanged and main treats
        // anything not positive as a failed start.
        const int bound = server.bind_to_any_port("127.0.0.1");
        if (write(pipeFds[1], &bound, sizeof bound) != sizeof bound)
            _exit(1);
        close(pipeFds[1]);
        // Blocks serving requests until main sends SIGKILL.
        server.listen_after_bind();
        _exit(0);
    }
    close(pipeFds[1]);
    // Blocks until the child has bound; a short read leaves port 0, which main reports as a failed
    // start.
    if (read(pipeFds[0], &port, sizeof port) != sizeof port)
        port = 0;
    close(pipeFds[0]);
    return pid;
}

TSample RunCurl(const std::string& url, const std::string& file) {
    const cv::bench::TToolRun run = cv::bench::RunReferenceTool({"curl", "-s", "-o", file, url});
    return TSample{run.Seconds, run.CpuSeconds, run.PeakKiB, run.Ok};
}

TSample RunWorker(cv::test::TTestUiThread& ui, const std::string& url, const std::string& file,
                  std::uint64_t size) {
    TSample sample;
    TProgressView view;
    bool finished = false;
    std::int32_t result = 0;
    auto worker = cv::TDownThread::Create(url, cv::DownSettingsFromConfig(file));
    worker->OnWorkBegin = [&view](cv::TDownThread&, std::int64_t total) {
        view.Maximum = total;
        view.StartTick = TickMs();
        view.LabelSpeed = "Initializing download...";
        view.LabelBytes = cv::SizeText(static_cast<double>(total));
    };
    worker->OnWork = [&view, &ui](cv::TDownThread& sender, std::int64_t done) {
        ++view.Reports;
        const double elapsed = TickMs() - view.StartTick;
        // An event in the same millisecond as OnWorkBegin restarts the clock instead of dividing
        // by zero.
        if (elapsed <= 0) {
            view.StartTick = TickMs();
        } else {
            view.Position = done;
            // Bytes per millisecond times 1000 gives bytes per second: 50 MiB done after 500 ms
            // shows 100 MiB/s.
            view.LabelSpeed = cv::SizeText(static_cast<double>(done) / elapsed * 1000) + "/s";
            // A total of 0 means the size is unknown, so only the bytes done are shown.
            const std::int64_t total = sender.WorkCountMax;
            view.LabelBytes = total != 0 ? cv::SizeText(static_cast<double>(done)) + " / " +
                                               cv::SizeText(static_cast<double>(total))
                                         : cv::SizeText(static_cast<double>(done));
        }
        // Runs pending hand-overs on every report, as the progress page does; that time is counted
        // in the worker's side.
        ui.ProcessMessages();
    };
    worker->OnFinish = [&](cv::TDownThread&, std::int32_t code) {
        finished = true;
        result = code;
    };
    // RUSAGE_SELF sums every thread of this process, so the worker thread and this UI loop are
    // both counted.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    worker->Start();
    // After this handle is dropped, the object lives only as long as other holders keep it; the
    // loop waits for its destruction, giving up after an hour.
    const std::weak_ptr<cv::TDownThread> alive = worker;
    worker.reset();
    ui.RunUntil([&] { return alive.expired(); }, std::chrono::hours(1));
    sample.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    sample.CpuSeconds = CpuSeconds(after) - CpuSeconds(before);
    // The process's high-water mark since it started, so it includes earlier runs; report takes
    // the largest.
    sample.PeakKiB = SelfPeakKiB();
    // A run counts only if OnFinish reported 200, the last progress reached the full size and the
    // file on disk has that size.
    sample.Ok = finished && result == 200 && view.Position == static_cast<std::int64_t>(size) &&
                std::filesystem::file_size(file) == size;
    return sample;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t sizeMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    // Bytes: the default 1024 MiB gives 1073741824.
    const std::uint64_t size = sizeMiB * 1024 * 1024;

    int port = 0;
    const pid_t server = StartServer(size, port);
    if (server <= 0 || port <= 0) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }

    char pattern[] = "/tmp/cvbench-download-XXXXXX";
    // mkdtemp fills in the X's of pattern; the application and data paths both point into that
    // folder.
    const std::string dir = mkdtemp(pattern);
    cv::InitAppPaths(dir, dir);
    std::filesystem::create_directories(cv::AppPaths().DataFolder);
    // The main thread is the UI thread, running hand-overs as they come.
    cv::test::TTestUiThread ui;
    // Hand-overs that the worker sends to the UI thread go to ui, which runs them on this thread.
    cv::Services().UiThread = &ui;

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file.bin";
    const std::string file = dir + "/file.bin";
    std::vector<TSample> curlRuns;
    std::vector<TSample> workerRuns;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        // Alternating, so that a slower phase of the machine hits both sides alike.
        curlRuns.push_back(RunCurl(url, file));
        // Each side starts without the file, so every run writes it anew.
        std::filesystem::remove(file);
        workerRuns.push_back(RunWorker(ui, url, file, size));
        std::filesystem::remove(file);
        // A failure is remembered, but the remaining runs still take place.
        ok = ok && curlRuns.back().Ok && workerRuns.back().Ok;
    }
    kill(server, SIGKILL);
    // Reaps the killed server so no zombie is left.
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }

    auto report = [size](const char* name, const std::vector<TSample>& samples) {
        std::vector<double> seconds;
        std::vector<double> cpu;
        long peak = 0;
        for (const TSample& s : samples) {
            seconds.push_back(s.Seconds);
            cpu.push_back(s.CpuSeconds);
            peak = std::max(peak, s.PeakKiB);
        }
        // Median wall time turned into MiB/s: 1024 MiB with a median of 2 s gives 512.
        const double throughput = static_cast<double>(size) / Median(seconds) / (1024 * 1024);
        std::printf(
            "%-7s throughput=%.1f MiB/s  wall=%.3f s  cpu=%.3f s  peak_rss=%.1f MiB  (median of %zu)\n", name,
            throughput, Median(seconds), Median(cpu), static_cast<double>(peak) / 1024, samples.size());
        return throughput;
    };
    std::printf("file=%llu MiB from http://127.0.0.1 (loopback)\n", static_cast<unsigned long long>(sizeMiB));
    const double curlThroughput = report("curl", curlRuns);
    const double workerThroughput = report("worker", workerRuns);
    // Above 1 means the worker was faster than curl.
    std::printf("ratio=%.3f\n", workerThroughput / curlThroughput);
    return 0;
}
