// Network drives: a drive letter mapped to a network path with a user's credentials, for the session
// only (never remembered for the next logon). Results are Windows' network error numbers, 0 for
// success. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cv {

class INetDrives {
public:
    virtual ~INetDrives() = default;
    // drive: "E:"; networkPath: \\host@ssl\docstore (HTTPS) or \\host\docstore.
    virtual std::uint32_t ConnectDrive(const std::string& drive, const std::string& networkPath,
                                       const std::string& userName, const std::string& password) = 0;
    // Forced: open files on the drive do not prevent it.
    virtual std::uint32_t DisconnectDrive(const std::string& drive) = 0;
    // The network path the drive is mapped to, or "".
    virtual std::string GetDriveConnection(const std::string& drive) = 0;
    // "D:" to "Z:" not in use, alphabetical; A, B and the system drive C never.
    virtual std::vector<std::string> ListFreeDriveLetters() = 0;
    // "" when every letter is in use.
    virtual std::string FirstFreeDriveLetter() = 0;
    // The system's message for a number this service returns.
    virtual std::string SystemMessage(std::uint32_t code) = 0;
    // The code of the last failing call on this thread.
    virtual std::uint32_t LastError() = 0;
};

} // namespace cv
