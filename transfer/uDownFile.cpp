#include "transfer/uDownFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace cv {
namespace {

constexpr const char* SizeLimitMessage =
    "The update description document is larger than 64 MiB; it was not downloaded.";

} // namespace

TDownFile::TDownFile(std::string fileName, std::int64_t sizeLimit, bool replaceWhole)
    : FFileName(std::move(fileName)), FSizeLimit(sizeLimit), FReplaceWhole(replaceWhole) {}

void TDownFile::Open() {
    if (FReplaceWhole) {
        // A name of its own for each transfer: a cancelled worker may still be writing beside the
        // same target while the next one starts.
        static std::atomic<unsigned> sequence{0};
        std::random_device random;
        for (int tries = 0; !FFile && tries < 8; ++tries) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".%08x%04x.part", random(), sequence++ & 0xFFFFu);
            FWorkName = FFileName + suffix;
            FFile.reset(std::fopen(FWorkName.c_str(), "wbx"));
            if (!FFile && errno != EEXIST)
                break;
        }
        if (!FFile)
            throw std::runtime_error("Cannot create file \"" + FWorkName + "\". " + std::strerror(errno));
        return;
    }
    FWorkName = FFileName;
    // An existing file is overwritten in place, not truncated on opening: see Rewind.
    FFile.reset(std::fopen(FFileName.c_str(), "r+b"));
    if (FFile) {
        std::error_code sizeError;
        const std::uintmax_t size = std::filesystem::file_size(FFileName, sizeError);
        FFileSize = sizeError ? INT64_MAX : static_cast<std::int64_t>(size);
    } else {
        FFile.reset(std::fopen(FFileName.c_str(), "wb"));
    }
    if (!FFile)
        throw std::runtime_error("Cannot create file \"" + FFileName + "\". " + std::strerror(errno));
}

// Each attempt writes the file from its start. It is not truncated to zero for that: ext4 writes a
// file back as it is closed once it was truncated to zero length, which would stall the worker for
// the whole file. A longer earlier attempt's tail is cut off once the attempt ends instead.
void TDownFile::Rewind() {
    FWritten = 0;
    if (!FFile)
        return;
    std::fflush(FFile.get());
    std::rewind(FFile.get());
}

void TDownFile::Trim() {
    if (!FFile || FFileSize <= FWritten)
        return;
    std::fflush(FFile.get());
    std::error_code error;
    std::filesystem::resize_file(FWorkName, static_cast<std::uintmax_t>(FWritten), error);
    if (error)
        throw std::runtime_error("Error writing file \"" + FWorkName + "\": " + error.message());
    FFileSize = FWritten;
}

void TDownFile::CheckTotal(std::int64_t total) {
    if (FSizeLimit > 0 && total > FSizeLimit) {
        FSizeLimitHit = true;
        throw std::runtime_error(SizeLimitMessage);
    }
}

void TDownFile::Write(const char* data, std::size_t size) {
    if (FSizeLimit > 0 && FWritten + static_cast<std::int64_t>(size) > FSizeLimit) {
        FSizeLimitHit = true;
        FWritten = 0;
        throw std::runtime_error(SizeLimitMessage);
    }
    if (std::fwrite(data, 1, size, FFile.get()) != size)
        throw std::runtime_error("Error writing file \"" + FWorkName + "\": " + std::strerror(errno));
    FWritten += static_cast<std::int64_t>(size);
    FFileSize = std::max(FFileSize, FWritten);
}

void TDownFile::Close(bool complete) {
    const bool written = FFile && std::fflush(FFile.get()) == 0 && !std::ferror(FFile.get());
    const bool closed = FFile && std::fclose(FFile.release()) == 0;
    if (FReplaceWhole) {
        if (FWorkName.empty())
            return;
        std::error_code error;
        if (complete && written && closed)
            std::filesystem::rename(FWorkName, FFileName, error);
        if (!complete || !written || !closed || error) {
            std::error_code ignored;
            std::filesystem::remove(FWorkName, ignored);
        }
        if (complete && (!written || !closed))
            throw std::runtime_error("Error writing file \"" + FWorkName + "\"");
        if (error)
            throw std::runtime_error("Cannot replace file \"" + FFileName + "\": " + error.message());
        return;
    }
    if (FSizeLimitHit && !complete) {
        std::error_code ignored;
        std::filesystem::remove(FFileName, ignored);
    }
}

} // namespace cv
