// Work done in a child process, where a crash or a hang of a library cannot take the installer down:
// libmsi trusts a package's structures, and one damaged byte can make it crash or wait forever.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace cv {

struct TChildOutcome {
    std::string Output;    // what the child wrote to standard output
    bool TimedOut = false; // it was still running after the time limit and was killed
    int Status = 0;        // as waitpid reports it
    // "" when the child ended with exit status 0, else why it did not.
    std::string Failure() const;
};

using TLineSink = std::function<void(const std::string&)>;

// Runs body in a forked child with standard input on /dev/null and standard output and error on
// pipes; what body returns becomes the child's output, and the child ends with exit status 0. What the child
// writes to standard error reaches onDiagnostic line by line, never the installer's standard error. Throws
// std::runtime_error when no child can be started.
TChildOutcome RunInChild(const std::function<std::string()>& body, const TLineSink& onDiagnostic,
                         std::chrono::milliseconds timeLimit);
// Runs the program (found on PATH) with args in a child, as RunInChild does.
TChildOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const TLineSink& onDiagnostic, std::chrono::milliseconds timeLimit);

} // namespace cv
