// The single-instance lock as an exclusive flock on "<runtime folder>/<name>.lock". The runtime
// folder is $XDG_RUNTIME_DIR, or /tmp/cvupdater-<uid>/ (created private) when that is not set or
// cannot hold the file. The
// kernel drops the flock when the process ends, so a crashed instance never blocks the next start.
#pragma once

#include "platform/ISingleInstanceLock.h"

namespace cv {

class TFlockSingleInstanceLock : public ISingleInstanceLock {
public:
    TFlockSingleInstanceLock() = default;
    ~TFlockSingleInstanceLock() override;
    TFlockSingleInstanceLock(const TFlockSingleInstanceLock&) = delete;
    TFlockSingleInstanceLock& operator=(const TFlockSingleInstanceLock&) = delete;

    bool Acquire(const std::string& name) override;
    void Release() override;
    bool Held() const override { return FFd >= 0; }

    // The lock file for a name, created when missing, or empty when no folder can hold it. The name is
    // made a single safe file name: "/", "%", control characters and a leading "." are written as
    // %XX, so that distinct names never share a file and no name leaves the folder.
    static std::string LockFilePath(const std::string& name);
    static std::string EncodeFileName(const std::string& name);

private:
    int FFd = -1;
};

} // namespace cv
