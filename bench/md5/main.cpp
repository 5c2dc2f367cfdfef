// Speed of the package digest against md5sum: one large file, digested alternately by `md5sum` and by
// GetFileMD5, after one unmeasured read has put it into the page cache. Prints both throughputs and as
// its last line "ratio=<md5sum time / GetFileMD5 time>".
//
//   cvbench-md5 [size in MiB (default 1024)] [runs per side (default 5)] [folder (default TMPDIR or /tmp)]

#include "bench/uMeasure.h"
#include "install/uUtils.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using cv::bench::CpuSeconds;
using cv::bench::Median;

namespace {

namespace fs = std::filesystem;

// Deleter that makes pclose run on every return path of ReferenceDigest.
struct TPipeCloser {
    void operator()(std::FILE* pipe) const { pclose(pipe); }
};

// The digest md5sum prints for path: its first word.
std::string ReferenceDigest(const fs::path& path) {
    // The path is put in single quotes because popen passes the command to the shell.
    const std::string command = "md5sum '" + path.string() + "'";
    const std::unique_ptr<std::FILE, TPipeCloser> pipe(popen(command.c_str(), "r"));
    char line[128] = {};
    // An empty result when popen or the read fails, so the comparison in main reports a
    // difference.
    if (!pipe || !std::fgets(line, sizeof line, pipe.get()))
        return {};
    // md5sum prints 32 hex digits before the file name.
    return std::string(line).substr(0, 32);
}

void WriteContent(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    // The fixed seed makes the content the same every time; the three shifts form an xorshift step
    // per byte.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t written = 0; written < size; written += block.size()) {
        for (char& byte : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
        // Whole 1 MiB blocks, with the last one cut short: 1.5 MiB writes 1 MiB and then 0.5 MiB.
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
    }
}

// CPU time of the whole process, so differences around a call give that call's CPU time.
double SelfCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const char* tmp = std::getenv("TMPDIR");
    // argv[3] if it is given, otherwise TMPDIR when it is set and not empty, otherwise /tmp.
    const fs::path folder = argc > 3 ? fs::path(argv[3]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    // The process id keeps runs started at the same time from sharing one file.
    const fs::path file = folder / ("cvbench-md5-" + std::to_string(getpid()) + ".bin");
    const std::uint64_t size = mib << 20;

    WriteContent(file, size);
    // These first two digests check that the results agree and also serve as the unmeasured read
    // that fills the page cache.
    const std::string ours = cv::GetFileMD5(file.string());
    const std::string reference = ReferenceDigest(file);
    if (ours != reference) {
        std::fprintf(stderr, "digests differ: GetFileMD5 %s, md5sum %s\n", ours.c_str(), reference.c_str());
        fs::remove(file);
        return 1;
    }

    std::vector<double> toolTimes, toolCpu, ourTimes, ourCpu;
    for (int run = 0; run < runs; ++run) {
        // Its output goes to /dev/null, so printing is not counted.
        const cv::bench::TToolRun tool = cv::bench::RunReferenceTool({"md5sum", file.string()}, true);
        if (!tool.Ok) {
            std::fprintf(stderr, "md5sum did not run\n");
            fs::remove(file);
            return 1;
        }
        toolTimes.push_back(tool.Seconds);
        toolCpu.push_back(tool.CpuSeconds);

        const double cpuBefore = SelfCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // Result discarded; agreement was checked once before the timed runs.
        cv::GetFileMD5(file.string());
        ourTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ourCpu.push_back(SelfCpuSeconds() - cpuBefore);
    }
    fs::remove(file);

    const double toolSeconds = Median(toolTimes);
    const double ourSeconds = Median(ourTimes);
    // Decimal megabytes, unlike the MiB of the size argument.
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("file: %llu MiB, %d runs each, digest %s\n", static_cast<unsigned long long>(mib), runs,
                ours.c_str());
    std::printf("md5sum:     %.3f s (%.0f MB/s), CPU %.3f s\n", toolSeconds, mb / toolSeconds,
                Median(toolCpu));
    std::printf("GetFileMD5: %.3f s (%.0f MB/s), CPU %.3f s\n", ourSeconds, mb / ourSeconds, Median(ourCpu));
    // Above 1 means GetFileMD5 was faster than md5sum.
    std::printf("ratio=%.3f\n", toolSeconds / ourSeconds);
    return 0;
}
