// Network drives as a table in memory, for the drive logic's rules: which letters are in use, what a
// mapping answers, and what was asked. The real mapping over WebDAV is tested with the platform.
#pragma once

#include "platform/INetDrives.h"

#include <map>
#include <string>
#include <vector>

namespace cv::test {

// One recorded ConnectDrive call, password included, so tests can check exactly what was passed.
struct TConnectCall {
    std::string Drive;
    std::string Path;
    std::string UserName;
    std::string Password;
};

class TTestNetDrives : public INetDrives {
public:
    std::uint32_t ConnectDrive(const std::string& drive, const std::string& networkPath,
                               const std::string& userName, const std::string& password) override {
        Connects.push_back({drive, networkPath, userName, password});
        // A nonzero ConnectAnswer fails every connect with that code and leaves Mapped unchanged;
        // the call is still recorded.
        if (ConnectAnswer != 0)
            return FLastError = ConnectAnswer;
        Mapped[drive] = networkPath;
        return FLastError = 0;
    }
    std::uint32_t DisconnectDrive(const std::string& drive) override {
        Disconnects.push_back(drive);
        if (DisconnectAnswer != 0)
            return FLastError = DisconnectAnswer;
        // erase returns the number of entries removed, 0 or 1, so disconnecting a drive that is
        // not in Mapped reports 2250.
        return FLastError = Mapped.erase(drive) ? 0 : 2250;
    }
    std::string GetDriveConnection(const std::string& drive) override {
        const auto found = Mapped.find(drive);
        return found == Mapped.end() ? std::string() : found->second;
    }
    std::vector<std::string> ListFreeDriveLetters() override {
        std::vector<std::string> letters;
        // Letters run from D: to Z:, so A:, B: and C: are never offered; a letter is free when
        // neither Mapped nor InUse holds it.
        for (char letter = 'D'; letter <= 'Z'; ++letter) {
            const std::string drive = std::string(1, letter) + ":";
            if (!Mapped.contains(drive) && !InUse.contains(drive))
                letters.push_back(drive);
        }
        return letters;
    }
    std::string FirstFreeDriveLetter() override {
        const std::vector<std::string> letters = ListFreeDriveLetters();
        return letters.empty() ? std::string() : letters.front();
    }
    // The code appears in the text, for example 5 gives "message 5", so tests can tell which code
    // was turned into a message.
    std::string SystemMessage(std::uint32_t code) override { return "message " + std::to_string(code); }
    std::uint32_t LastError() override { return FLastError; }

    std::map<std::string, std::string> Mapped;
    // Only the keys count: contains checks the key alone, so a listed letter is taken whatever its
    // bool value.
    std::map<std::string, bool> InUse;
    std::uint32_t ConnectAnswer = 0;
    std::uint32_t DisconnectAnswer = 0;
    std::vector<TConnectCall> Connects;
    std::vector<std::string> Disconnects;

private:
    std::uint32_t FLastError = 0;
};

} // namespace cv::test
