// What cvreg does: runs a parsed or a raw command line against a registry and reports as reg.exe
// does. Results go to out, messages starting with "ERROR: " to err. Exit codes: 0 done, 1 not done.
#pragma once

#include "tools/cvreg/uRegCommandLine.h"

#include <functional>
#include <iosfwd>

namespace cv::reg {

// Asks the user a yes/no question. Empty when there is nobody to ask (no terminal): then an
// overwrite or delete without /f is refused.
using TConfirm = std::function<bool(const std::string& question)>;

extern const char* const NotFoundMessage;

int RunRegCommand(IRegistry& registry, const TRegCommand& command, std::ostream& out, std::ostream& err,
                  const TConfirm& confirm);
int RunCvreg(IRegistry& registry, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const TConfirm& confirm);

} // namespace cv::reg
