// The update list from the cached document, against xmllint: for 10,000 and for 20,000 products the
// program writes an update document and a settings store that goes with it, then times, alternately,
// `xmllint --noout` on the document and the updater's own path in this process from the cached
// document to the list of installable updates: a new update search and the two GetUpdates of
// start-up (the cached list, then the tray's refresh), with the log at its default level.
//
// The products look like a vendor's: requirements of several kinds (some without any), half of
// them installed (per user or machine-wide, older, the same or newer), some skipped, some with a
// release day still to come, some listed twice, one in eight with an icon.
//
// After one round that is not counted, prints per size the least and the median times of both
// sides, the list's length and the peak memory of our path; the last lines are
// "peak_memory=<MiB at 20,000>", "growth=<our time at 20,000 / at 10,000>" and
// "ratio=<our time / xmllint time at 10,000>". Those figures take the least wall time of each side:
// other work on the machine only ever adds to a run, and it hits the longer runs harder.
//
//   cvbench-products [runs per side (default 7)]

#include "bench/uMeasure.h"
#include "core/IClock.h"
#include "core/ITimer.h"
#include "core/uConfig.h"
#include "core/uDateTime.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "discovery/uUpdateSearch.h"
#include "platform/linux/TRegistryInstaller.h"
#include "platform/linux/TSqliteRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using cv::bench::CpuSeconds;
using cv::bench::Median;
using cv::bench::SelfPeakKiB;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The local wall clock, as the Qt clock of the program gives it.
class TWallClock : public cv::IClock {
public:
    cv::TDateTime Now() const override { return cv::TDateTime::LocalNow(); }
    std::uint64_t TickCount() const override {
        timespec ts{};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
               static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000;
    }
};

// The search creates its timer; nothing here runs an event loop, so it never fires.
class TIdleTimer : public cv::ITimer {
public:
    void SetInterval(std::uint32_t ms) override { FInterval = ms; }
    std::uint32_t Interval() const override { return FInterval; }
    void SetEnabled(bool enabled) override { FEnabled = enabled; }
    bool Enabled() const override { return FEnabled; }
    void SetOnTimer(std::function<void()>) override {}

private:
    std::uint32_t FInterval = 0;
    bool FEnabled = false;
};

class TIdleTimers : public cv::ITimerFactory {
public:
    std::unique_ptr<cv::ITimer> CreateTimer() override { return std::make_unique<TIdleTimer>(); }
};

std::string Guid(const char* group, int index) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%s-4A11-8B00-%012X}", static_cast<unsigned>(index), group,
                  static_cast<unsigned>(index * 7 + 1));
    return text;
}

std::string VersionText(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// A 16 x 16 icon in 32 bits per pixel, as vendors put beside their products, in Base64.
std::string IconText() {
    std::vector<std::uint8_t> ico = {0,  0,  1, 0, 1, 0, // directory: an icon file with one image
                                     16, 16, 0, 0, 1, 0, 32, 0};
    const std::uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
    for (std::uint32_t value : {imageSize, 22u})
        for (int i = 0; i < 4; ++i)
            ico.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    const std::uint32_t header[] = {40, 16, 32, 1 | (32u << 16), 0, 16 * 16 * 4 + 16 * 4, 0, 0, 0, 0};
    for (std::uint32_t value : header)
        for (int i = 0; i < 4; ++i)
            ico.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    for (int i = 0; i < 16 * 16; ++i)
        for (std::uint8_t byte :
             {std::uint8_t(0x30), std::uint8_t(i), std::uint8_t(0xC0), std::uint8_t(0xFF)})
            ico.push_back(byte);
    ico.resize(ico.size() + 16 * 4, 0);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < ico.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t(ico[i]) << 16) | (i + 1 < ico.size() ? ico[i + 1] << 8 : 0) |
                                (i + 2 < ico.size() ? ico[i + 2] : 0);
        text += alphabet[(n >> 18) & 63];
        text += alphabet[(n >> 12) & 63];
        text += i + 1 < ico.size() ? alphabet[(n >> 6) & 63] : '=';
        text += i + 2 < ico.size() ? alphabet[n & 63] : '=';
    }
    return text;
}

// The requirement of product i: ten kinds in turn, two of them none at all.
std::string RequirementOf(int i) {
    switch (i % 10) {
    case 1:
        return R"(<Requirement Root="hkcu" Key="Software\Calvarin\UPDATER" Compare="keyexist" ValueName="" Value=""/>)";
    case 2:
        return R"(<Requirement Root="hklm" Key="Software\Vendor\Product)" + std::to_string(i) +
               R"(" Compare="keynotexist" ValueName=""/>)";
    case 3:
        return R"(<Requirement Root="hklm" Key="Software\Vendor\Suite" Compare="valueexist" ValueName="Path" Value=""/>)";
    case 4:
        return R"(<Requirement Root="hklm" Key="Software\Vendor\Suite" Compare="valueequalto" ValueName="Edition" Value="Professional"/>)";
    case 5:
        return R"(<Requirement Root="HKLM" Key="Software\Vendor\Suite" Compare="ValueLessThanOrEqualTo" ValueName="Build" Value="1200"/>)";
    case 6:
        return R"(<Requirement Root="hkcu" Key="Software\Vendor\Client" Compare="valuegreaterthanorequalto" ValueName="Level" Value="3"/>)";
    case 7:
        return R"(<Requirement Root="hkcr" Key="CVbridge.Document" Compare="keyexist" ValueName="" Value=""/>)";
    case 9:
        return R"(<Requirement Root="hklm" Key="Software\Vendor\Suite" Compare="valuenotequalto" ValueName="Edition" Value="Home"/>)";
    default:
        return {};
    }
}

struct TProductPlan {
    std::string UpgradeCode;
    std::string Version;
    std::optional<std::string> Installed; // the installed version
    bool Machine = false;                 // installed for all users
    bool Skipped = false;
};

// Product i of a document: every 50th lists the product before it again in another version.
TProductPlan PlanOf(int i) {
    TProductPlan plan;
    const int product = i % 50 == 49 ? i - 1 : i;
    const int major = 1 + product % 9;
    const int minor = product % 30;
    const int patch = 1 + product % 7;
    plan.UpgradeCode = Guid("C0DE", product);
    plan.Version = product == i ? VersionText(major, minor, patch) : VersionText(major, minor, patch + 1);
    if (product % 2 == 0 && product == i) {
        switch (product % 6) {
        case 0:
            plan.Installed = VersionText(major, minor, patch - 1); // older: offered
            break;
        case 2:
            plan.Installed = plan.Version; // the same: not offered
            break;
        default:
            plan.Installed = VersionText(major, minor + 1, 0); // newer: not offered
            break;
        }
        plan.Machine = product % 8 == 0;
    }
    plan.Skipped = product == i && product % 20 == 1;
    return plan;
}

void WriteDocument(const fs::path& path, int count) {
    std::ofstream out(path, std::ios::binary);
    const std::string icon = IconText();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Products>\n";
    for (int i = 0; i < count; ++i) {
        const TProductPlan plan = PlanOf(i);
        const std::string name = "Calvarin Product " + std::to_string(i);
        char md5[40];
        std::snprintf(md5, sizeof md5, "%08x%08x%08x%08x", static_cast<unsigned>(i * 2654435761u),
                      static_cast<unsigned>(i * 40503u), static_cast<unsigned>(~i), static_cast<unsigned>(i));
        out << "  <Product>\n"
            << "    <Name>" << (i % 7 == 0 ? name + " " + plan.Version : name) << "</Name>\n"
            << "    <UpgradeCode>" << plan.UpgradeCode << "</UpgradeCode>\n"
            << "    <Version>" << plan.Version << "</Version>\n"
            << "    <ReleaseDate>"
            << (i % 25 == 3  ? "31.12.2099"
                : i % 3 == 0 ? ""
                             : "15.03.2011")
            << "</ReleaseDate>\n"
            << "    <URL>https://updates.calvarin.example/packages/product-" << i << "/Product" << i << "-"
            << plan.Version << ".msi</URL>\n";
        if (i % 2 == 0)
            out << "    <InfoURL>https://updates.calvarin.example/notes/product-" << i << ".html</InfoURL>\n";
        out << "    <MD5>" << md5 << "</MD5>\n";
        if (i % 8 == 0)
            out << "    <Icon>" << icon << "</Icon>\n";
        out << "    <InstallParams>"
            << (i % 4 == 0 ? "CVPROFILENAME=\"Work\" CVCREATEIMAPACCOUNT=\"true\"" : "")
            << "</InstallParams>\n"
            << "    <Importance>" << (i * 37) % 256 << "</Importance>\n";
        const std::string requirement = RequirementOf(i);
        if (!requirement.empty())
            out << "    " << requirement << "\n";
        out << "  </Product>\n";
    }
    out << "</Products>\n";
}

// One user's profile: the cached document of Count products and the settings store that goes with
// it, in folders of its own.
struct TProfile {
    int Count = 0;
    fs::path Root;
    cv::TAppPaths Paths;
};

// Points the environment and the paths at the profile and opens its store anew, as a start of the
// program does.
struct TOpenProfile {
    explicit TOpenProfile(const TProfile& profile) {
        setenv("XDG_CONFIG_HOME", (profile.Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (profile.Root / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (profile.Root / "run").c_str(), 1);
        setenv("CALVARIN_MACHINE_DIR", (profile.Root / "machine").c_str(), 1);
        cv::SetAppPaths(profile.Paths);
        Registry = std::make_unique<cv::TSqliteRegistry>();
        Installer = std::make_unique<cv::TRegistryInstaller>(*Registry);
        cv::Services().Registry = Registry.get();
        cv::Services().Installer = Installer.get();
    }
    ~TOpenProfile() {
        cv::Services().Installer = nullptr;
        cv::Services().Registry = nullptr;
    }
    TOpenProfile(const TOpenProfile&) = delete;
    TOpenProfile& operator=(const TOpenProfile&) = delete;

    std::unique_ptr<cv::TSqliteRegistry> Registry;
    std::unique_ptr<cv::TRegistryInstaller> Installer;
};

TProfile MakeProfile(const fs::path& root, int count) {
    TProfile profile;
    profile.Count = count;
    profile.Root = root;
    for (const char* folder : {"config", "data", "machine", "run"})
        fs::create_directories(root / folder);
    cv::InitAppPaths((root / "bin").string(), (root / "data").string());
    profile.Paths = cv::AppPaths();
    fs::create_directories(profile.Paths.DownloadFolder);

    TOpenProfile open(profile);
    cv::TSqliteRegistry& registry = *open.Registry;
    using cv::THive;
    using cv::TRegValue;
    const auto record = [&](THive hive, int i, const TProductPlan& plan) {
        open.Installer->RecordProduct(hive, {Guid("9A0D", i), plan.UpgradeCode, *plan.Installed,
                                             "Calvarin Product", "/opt/calvarin/", "20250301"});
    };
    // One transaction per hive: the store is made once and is not what is timed.
    registry.RunInTransaction(THive::LocalMachine, [&] {
        const std::string suite = "Software\\Vendor\\Suite";
        registry.CreateKey(THive::LocalMachine, suite);
        registry.SetValue(THive::LocalMachine, suite, "Path", TRegValue::String("/opt/vendor/suite"));
        registry.SetValue(THive::LocalMachine, suite, "Edition", TRegValue::String("Professional"));
        registry.SetValue(THive::LocalMachine, suite, "Build", TRegValue::Dword(1500));
        for (int i = 0; i < count; ++i)
            if (const TProductPlan plan = PlanOf(i); plan.Installed && plan.Machine)
                record(THive::LocalMachine, i, plan);
    });
    registry.RunInTransaction(THive::CurrentUser, [&] {
        registry.CreateKey(THive::CurrentUser, "Software\\Vendor\\Client");
        registry.SetValue(THive::CurrentUser, "Software\\Vendor\\Client", "Level", TRegValue::Dword(5));
        for (int i = 0; i < count; ++i) {
            const TProductPlan plan = PlanOf(i);
            if (plan.Installed && !plan.Machine)
                record(THive::CurrentUser, i, plan);
            if (plan.Skipped)
                cv::SkipUpdate(plan.UpgradeCode, plan.Version);
        }
    });
    registry.CreateKey(THive::ClassesRoot, "CVbridge.Document");
    WriteDocument(profile.Paths.UpdateDocumentPath, count);
    return profile;
}

struct TSample {
    double Seconds = 0;
    double CpuSeconds = 0;
    long PeakKiB = 0;
    std::size_t Listed = 0;
    bool Ok = false;
};

// Starts the peak of this process's memory afresh from what it holds now.
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

TSample RunXmllint(const std::string& file) {
    const cv::bench::TToolRun run = cv::bench::RunReferenceTool({"xmllint", "--noout", file});
    TSample sample;
    sample.Seconds = run.Seconds;
    sample.CpuSeconds = run.CpuSeconds;
    sample.PeakKiB = run.PeakKiB;
    sample.Ok = run.Ok;
    return sample;
}

// A start of the program as far as the list goes: the store opened, a new search, the cached list
// shown, then the tray refreshed.
TSample RunUpdater(const TProfile& profile) {
    TSample sample;
    ResetPeak();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    {
        TOpenProfile open(profile);
        cv::TUpdateSearch search;
        const cv::TProductInfoArray shown = search.GetUpdates();
        const cv::TProductInfoArray refreshed = search.GetUpdates();
        sample.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        sample.CpuSeconds = CpuSeconds(after) - CpuSeconds(before);
        sample.Listed = refreshed.size();
        sample.Ok = !refreshed.empty() && refreshed.size() == shown.size();
    }
    sample.PeakKiB = SelfPeakKiB();
    return sample;
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

struct TSummary {
    double Seconds = 0; // the least wall time of the runs
    long PeakKiB = 0;
};

TSummary Report(const char* name, const std::vector<TSample>& samples, const std::string& extra) {
    std::vector<double> seconds;
    std::vector<double> cpu;
    TSummary summary;
    for (const TSample& s : samples) {
        seconds.push_back(s.Seconds);
        cpu.push_back(s.CpuSeconds);
        summary.PeakKiB = std::max(summary.PeakKiB, s.PeakKiB);
    }
    summary.Seconds = Least(seconds);
    std::printf(
        "  %-8s wall=%.3f s (median %.3f s)  cpu=%.3f s (median %.3f s)  peak_rss=%.1f MiB%s  (%zu runs)\n",
        name, summary.Seconds, Median(seconds), Least(cpu), Median(cpu),
        static_cast<double>(summary.PeakKiB) / 1024, extra.c_str(), samples.size());
    return summary;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int sizes[] = {10'000, 20'000};

    // Both sides on one processor (xmllint inherits it): neither gains from a core of its own, and
    // no run is moved between cores halfway.
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }

    char pattern[] = "/tmp/cvbench-products-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    TWallClock clock;
    TIdleTimers timers;
    cv::Services().Clock = &clock;
    cv::Services().Timers = &timers;
    std::vector<TProfile> profiles;
    for (int count : sizes)
        profiles.push_back(MakeProfile(dir / std::to_string(count), count));
    // The log of a run, at the default level; the first profile's data folder holds it.
    cv::SetAppPaths(profiles.front().Paths);
    cv::Logger().SetThreshold(cv::Config().loglevel);

    // One round that is not counted: the first runs pay for pages the later ones find ready.
    for (const TProfile& profile : profiles) {
        RunXmllint(profile.Paths.UpdateDocumentPath);
        RunUpdater(profile);
    }
    std::vector<std::vector<TSample>> xmllint(profiles.size());
    std::vector<std::vector<TSample>> updater(profiles.size());
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        // Alternating, so that a slower phase of the machine hits both sides alike.
        for (std::size_t p = 0; p < profiles.size(); ++p) {
            xmllint[p].push_back(RunXmllint(profiles[p].Paths.UpdateDocumentPath));
            updater[p].push_back(RunUpdater(profiles[p]));
            ok = ok && xmllint[p].back().Ok && updater[p].back().Ok &&
                 updater[p].back().Listed == updater[p].front().Listed;
        }
    }
    cv::CloseLogger();
    if (!ok) {
        std::fprintf(stderr, "a run failed or the lists differ\n");
        fs::remove_all(dir);
        return 1;
    }

    std::vector<TSummary> ours;
    std::vector<TSummary> theirs;
    for (std::size_t p = 0; p < profiles.size(); ++p) {
        const double mib =
            static_cast<double>(fs::file_size(profiles[p].Paths.UpdateDocumentPath)) / (1024 * 1024);
        std::printf("products=%d document=%.1f MiB\n", profiles[p].Count, mib);
        theirs.push_back(Report("xmllint", xmllint[p], ""));
        ours.push_back(
            Report("updater", updater[p], "  listed=" + std::to_string(updater[p].front().Listed)));
    }
    fs::remove_all(dir);
    std::printf("peak_memory=%.1f MiB (updater, %d products)\n", static_cast<double>(ours[1].PeakKiB) / 1024,
                profiles[1].Count);
    std::printf("growth=%.3f\n", ours[1].Seconds / ours[0].Seconds);
    std::printf("ratio=%.3f\n", ours[0].Seconds / theirs[0].Seconds);
    return 0;
}
