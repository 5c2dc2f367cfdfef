// reg.exe's command line:
//   query  KEY [/v NAME | /ve]
//   add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   delete KEY [/v NAME | /ve | /va] [/f]
//   export KEY FILE [/y]
//   import FILE
// Operations and switches compare without regard to case; switches may also start with "-".
#pragma once

#include "tools/cvreg/uRegKeyName.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cv::reg {

enum class TRegOperation { Query, Add, Delete, Export, Import, Help };

struct TRegCommand {
    TRegOperation Operation = TRegOperation::Help;
    TRegKeyName Key;
    std::optional<std::string> ValueName; // /v NAME, or the empty name for /ve
    bool AllValues = false;               // /va
    std::optional<std::string> TypeName;  // /t, as given
    std::optional<std::string> Data;      // /d
    bool Force = false;                   // /f (and /y of export)
    std::string File;                     // the FILE of export and import
};

// The command line does not follow the syntax.
class EInvalidSyntax : public std::runtime_error {
public:
    EInvalidSyntax() : std::runtime_error("Invalid syntax.") {}
};
// KEY does not start with a known root.
class EInvalidKeyName : public std::runtime_error {
public:
    EInvalidKeyName() : std::runtime_error("Invalid key name.") {}
};

// The arguments after the program name.
TRegCommand ParseRegCommandLine(const std::vector<std::string>& args);

// The usage text shown for "/?" and after a syntax error.
std::string RegUsage();

} // namespace cv::reg
