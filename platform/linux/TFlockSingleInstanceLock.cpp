#include "platform/linux/TFlockSingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cv {
namespace {

// Leaves room for ".lock" within a file name's 255 bytes.
constexpr std::size_t MaxEncodedName = 240;

// The fallback folder lies in the shared /tmp: use it only when it is a real folder of ours that
// nobody else can write to.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// $XDG_RUNTIME_DIR when it names a folder. The XDG rules ignore a relative value; a missing one gets
// the fallback too, so that a broken session setting does not keep the updater from ever starting.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return runtime;
    return {};
}

// /tmp/cvupdater-<uid>, created private; empty when it cannot be had.
std::string FallbackFolder() {
    const std::string fallback = "/tmp/cvupdater-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

// Opens (creating) the lock file in the runtime folder, else in the fallback. A runtime folder that
// cannot hold the file (read-only, someone else's) holds no lock of ours either, so the fallback is
// the right place then.
int OpenLockFile(const std::string& fileName, std::string& path) {
    for (const auto& folderOf : {RuntimeFolder, FallbackFolder}) {
        std::string folder = folderOf();
        if (folder.empty())
            continue;
        if (folder.back() != '/')
            folder += '/';
        path = folder + fileName;
        // Not inherited by started programs (installers, the browser): they must not keep the lock
        // after the updater has ended.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            return fd;
    }
    path.clear();
    return -1;
}

} // namespace

std::string TFlockSingleInstanceLock::EncodeFileName(const std::string& name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        std::string piece;
        if (c == '/' || c == '%' || c < 0x20 || c == 0x7F || (i == 0 && c == '.'))
            piece = {'%', Hex[c >> 4], Hex[c & 0xF]};
        else
            piece = std::string(1, static_cast<char>(c));
        if (encoded.size() + piece.size() > MaxEncodedName)
            break;
        encoded += piece;
    }
    return encoded;
}

std::string TFlockSingleInstanceLock::LockFilePath(const std::string& name) {
    std::string path;
    const int fd = OpenLockFile(EncodeFileName(name) + ".lock", path);
    if (fd >= 0)
        close(fd);
    return path;
}

TFlockSingleInstanceLock::~TFlockSingleInstanceLock() {
    Release();
}

bool TFlockSingleInstanceLock::Acquire(const std::string& name) {
    if (Held())
        return false;
    std::string path;
    const int fd = OpenLockFile(EncodeFileName(name) + ".lock", path);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    FFd = fd;
    return true;
}

void TFlockSingleInstanceLock::Release() {
    if (FFd < 0)
        return;
    // The file stays: removing it would let a starting instance lock a file that is no longer
    // the one the next instance opens.
    close(FFd);
    FFd = -1;
}

} // namespace cv
