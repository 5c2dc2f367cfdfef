// Where a download worker's body goes: its target file (or, for a target replaced whole, a new file
// beside it), written from the start by every attempt, and the size limit the target may not
// outgrow.
//
// Worker thread only (built on the creator's thread, not yet open). Errors are thrown as
// std::runtime_error carrying the text the worker reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace cv {

class TDownFile {
public:
    // sizeLimit 0: none. replaceWhole: the attempts write a new file beside the target, which
    // replaces the target only when the transfer completed; until then, and after a failed
    // transfer, the target stays as it was (or missing).
    TDownFile(std::string fileName, std::int64_t sizeLimit, bool replaceWhole = false);

    const std::string& FileName() const { return FFileName; }

    // Opens the target, or creates it; an existing file keeps its content until attempts rewrite it.
    void Open();
    bool IsOpen() const { return FFile != nullptr; }

    // Start of an attempt: what it writes lands at the file's start again.
    void Rewind();
    // End of an attempt: cuts off what an earlier, longer attempt (or a stale file) left behind what
    // this one wrote.
    void Trim();

    // Throws when a total announced for the body is beyond the limit.
    void CheckTotal(std::int64_t total);
    // Throws when the block would take the file beyond the limit (the attempt's bytes then count as
    // none, so that Trim empties the file) or when it cannot be written.
    void Write(const char* data, std::size_t size);
    // Bytes the running attempt has written.
    std::int64_t Written() const { return FWritten; }

    // Closes the file. A transfer that did not complete after running into the limit leaves nothing
    // under the file's name: what arrived of an oversized document is not kept. A target replaced
    // whole gets what was written when complete, else stays as it was; throws when the new file
    // cannot take the target's place (it is removed then).
    void Close(bool complete);

private:
    struct TFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::string FFileName;
    std::int64_t FSizeLimit;
    bool FReplaceWhole;
    // The file the attempts write: FFileName, or the new file beside it.
    std::string FWorkName;
    std::unique_ptr<std::FILE, TFileCloser> FFile;
    bool FSizeLimitHit = false;
    std::int64_t FWritten = 0;
    // What the file holds: more than FWritten while an attempt rewrites a longer earlier one.
    std::int64_t FFileSize = 0;
};

} // namespace cv
