// The package reader of cvmsiexec behind the child process that contains its crashes. libmsi trusts
// a package's structures, so a damaged package may crash or hang the reading child; the installer
// must still end with one of its exit codes. Each input is written as a package and the real
// cvmsiexec of this build is run on it ("/x PACKAGE": open the package, read its product code, find
// it not installed). The run must end with 1605 (a package, not installed) or 1620 (no valid
// package), never by a signal or with another status; and a sanitizer report in the log whose fault
// lies in our own sources is a finding too, although the child contained it.
//
// libmsi is a system library without coverage, and the reading happens in other processes, so
// libFuzzer's guidance reaches little here: the seeds (real packages built by wixl) and the
// mutations carry this target.
#include "support/uFuzzProfile.h"
#include "tools/cvmsiexec/uChildProcess.h"
#include "tools/cvmsiexec/uMsiCommand.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace cv;

namespace {

struct TTally {
    long Runs = 0;
    long Invalid = 0;
    long ReaderCrashed = 0;
    long ReaderTimedOut = 0;
    ~TTally() {
        std::fprintf(stderr,
                     "msi_package: %ld runs, %ld packages refused (1620), of them %ld after the reading "
                     "child crashed and %ld after it hung\n",
                     Runs, Invalid, ReaderCrashed, ReaderTimedOut);
    }
};

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A sanitizer's report of a fault in the installer's own code. UndefinedBehaviorSanitizer checks only
// our code (libmsi is built without it); for the other reports the first frames tell where the fault
// lies (the first is often the sanitizer's interceptor of a C library call).
bool ReportsOurFault(const std::string& log) {
    if (log.find("runtime error:") != std::string::npos)
        return true;
    for (const char* header : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer"}) {
        for (std::size_t at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) {
            const std::size_t first = log.find("#0 ", at);
            if (first == std::string::npos)
                continue;
            const std::string top = log.substr(first, log.find("#2 ", first) - first);
            if (top.find("tools/cvmsiexec/") != std::string::npos ||
                top.find("platform/linux/") != std::string::npos)
                return true;
        }
    }
    return false;
}

[[noreturn]] void Fail(const std::string& why, const std::string& log, const std::string& errors) {
    std::fprintf(stderr, "msi_package: %s\n--- installer log ---\n%s\n--- standard error ---\n%s\n",
                 why.c_str(), log.c_str(), errors.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTally tally;
    static const std::string package = (fuzz::Profile().Root() / "package.msi").string();
    static const std::string log = (fuzz::Profile().Root() / "cvmsiexec.log").string();
    fuzz::Profile().Write(package, fuzz::Text(data, size));

    std::string errors;
    const TChildOutcome outcome = RunProgram(
        CV_FUZZ_CVMSIEXEC, {"/x", package, "/qn", "/l*v", log},
        [&](const std::string& line) { errors += line + "\n"; }, std::chrono::minutes(3));
    const std::string text = ReadText(log);
    ++tally.Runs;
    if (outcome.TimedOut)
        Fail("the installer itself hung", text, errors);
    if (WIFSIGNALED(outcome.Status))
        Fail(std::string("the installer ended by a signal: ") + outcome.Failure(), text, errors);
    if (!WIFEXITED(outcome.Status))
        Fail("the installer ended in an unknown way", text, errors);
    const int code = MsiExitCodeOfStatus(WEXITSTATUS(outcome.Status));
    if (code != ExitUnknownProduct && code != ExitPackageInvalid)
        Fail("the installer ended with " + std::to_string(code), text, errors);
    if (ReportsOurFault(text))
        Fail("a sanitizer reported a fault in our sources", text, errors);
    if (code == ExitPackageInvalid) {
        ++tally.Invalid;
        if (text.find("reading it failed: it crashed") != std::string::npos)
            ++tally.ReaderCrashed;
        if (text.find("still running after the time limit") != std::string::npos)
            ++tally.ReaderTimedOut;
    }
    return 0;
}
