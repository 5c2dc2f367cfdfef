// Every program answers --help and --version before it touches anything: exit 0, a text that names
// the program, what it takes and where it keeps its data, and the version of its note; no display
// is needed and nothing is written to the profile.
#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TProgram {
    std::string Name;
    std::vector<std::string> HelpArguments;
    std::string DataHint; // a place the help text names
};

std::string Output(const std::vector<std::string>& argv, std::optional<int>& exitCode) {
    cv::test::TChildProcess child(argv);
    std::string text;
    while (const std::optional<std::string> line = child.ReadLine())
        text += *line + "\n";
    exitCode = child.Wait();
    return text;
}

std::vector<fs::path> FilesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

class ProgramOptions : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        FDisplay = display ? std::optional<std::string>(display) : std::nullopt;
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (FDisplay)
            setenv("DISPLAY", FDisplay->c_str(), 1);
    }
    cv::test::TTempProfile FProfile;
    std::optional<std::string> FDisplay;
};

} // namespace

TEST_F(ProgramOptions, EveryProgramAnswersHelpAndVersionWithoutTouchingTheProfile) {
    const std::vector<TProgram> programs = {
        {"cvupdater", {"--help"}, "Calvarin/CVUpdater"},
        {"cvreg", {"--help", "/?"}, "HKCU.sqlite"},
        {"cvmsiexec", {"--help", "/?"}, "Calvarin/Programs"},
        {"cvdemo-server", {"--help"}, "FOLDER"},
    };
    for (const TProgram& program : programs) {
        SCOPED_TRACE(program.Name);
        const std::string path = std::string(CV_BIN_DIR) + "/" + program.Name;
        for (const std::string& argument : program.HelpArguments) {
            std::optional<int> code;
            const std::string help = Output({path, argument}, code);
            EXPECT_EQ(code, 0) << argument;
            EXPECT_NE(help.find(program.Name), std::string::npos) << help;
            EXPECT_NE(help.find(program.DataHint), std::string::npos) << help;
        }
        std::optional<int> code;
        EXPECT_EQ(Output({path, "--version"}, code), program.Name + " " + CV_PROJECT_VERSION + "\n");
        EXPECT_EQ(code, 0);
    }
    EXPECT_TRUE(FilesBelow(FProfile.Root()).empty()) << "nothing is opened, locked or logged";
}

TEST_F(ProgramOptions, TheUpdaterStillIgnoresOtherUnknownArguments) {
    // Offscreen, so that the program can start here; another instance is running would end it at
    // once, so the first start is the one that counts: it runs until told to stop.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    cv::test::TChildProcess updater({std::string(CV_BIN_DIR) + "/cvupdater", "--HELP"});
    EXPECT_FALSE(updater.Wait(std::chrono::seconds(2)).has_value())
        << "an unknown argument starts the updater";
    updater.Signal(SIGTERM);
    EXPECT_EQ(updater.Wait(), 0);
}
