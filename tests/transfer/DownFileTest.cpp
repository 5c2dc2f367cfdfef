/*
 * Tests TDownFile, the sink a transfer writes into, on its own, without a server. Each attempt is
 * Rewind, CheckTotal, Writes, then Trim. Close(bool) ends the run and decides what stays on disk.
 * The size limit is checked both against the announced total and against the bytes written. With
 * replace-whole mode, attempts go to a file beside the target, and only a complete close swaps it
 * in.
 */
#include "transfer/uDownFile.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cv;
using namespace cv::test;

namespace {

// The text that CheckTotal or Write throws as std::runtime_error when the limit is passed.
const std::string LimitMessage =
    "The update description document is larger than 64 MiB; it was not downloaded.";

// What an attempt's blocks made of the file: the error the sink threw, "" when none.
std::string WriteAttempt(TDownFile& file, std::int64_t total, const std::vector<std::string>& blocks) {
    // A total of 0 means unknown, so the limit can then only be enforced on the blocks.
    file.Rewind();
    std::string error;
    try {
        file.CheckTotal(total);
        for (const std::string& block : blocks)
            file.Write(block.data(), block.size());
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // Trim runs even after a refusal, so the file never keeps bytes beyond what this attempt
    // wrote.
    file.Trim();
    return error;
}

} // namespace

TEST(DownFileTest, AttemptsRewriteTheFileInPlaceAndCutWhatTheyLeaveBehind) {
    TTempDir dir;
    const std::filesystem::path path = dir.Path() / "setup.msi";
    WriteFileText(path, "0123456789");
    TDownFile file(path.string(), 0);

    file.Open();
    EXPECT_EQ(ReadFileText(path), "0123456789") << "opening does not truncate";

    // A stale file, then an attempt that received nothing, a longer one and a shorter one.
    std::string previous = "0123456789";
    // Lengths 3, 0, 16 and 2 cover the file shrinking, emptying, growing past the stale 10 bytes,
    // and shrinking again. After each attempt, Written equals exactly that attempt's size.
    for (const std::string attempt : {"abc", "", "abcdefghijklmnop", "xy"}) {
        file.Rewind();
        EXPECT_EQ(ReadFileText(path), previous) << "rewinding does not truncate";
        EXPECT_EQ(WriteAttempt(file, 0, {attempt}), "");
        EXPECT_EQ(file.Written(), static_cast<std::int64_t>(attempt.size()));
        previous = attempt;
    }
    file.Close(true);
    EXPECT_EQ(ReadFileText(path), "xy");
}

TEST(DownFileTest, SizeLimitRefusesATotalOrABlockBeyondItAndTheFileIsNotKept) {
    struct Case {
        const char* name;
        std::int64_t limit;
        std::int64_t total;
        std::vector<std::string> blocks;
        bool refused;
    };
    // A limit of 0 means no limit, even for a 1 TiB total. The limit is inclusive: 6 plus 5 bytes
    // under a limit of 11 passes, while 11 under 10 is refused by total or by blocks.
    for (const Case& c : {
             Case{"no limit", 0, 1LL << 40, {std::string(6, 'a'), std::string(5, 'b')}, false},
             Case{"exactly the limit", 11, 11, {std::string(6, 'a'), std::string(5, 'b')}, false},
             Case{"total beyond", 10, 11, {}, true},
             Case{"blocks beyond, total unknown", 10, 0, {std::string(6, 'a'), std::string(5, 'b')}, true},
         }) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::filesystem::path path = dir.Path() / "update.xml";
        WriteFileText(path, "<old/>");
        TDownFile file(path.string(), c.limit);
        file.Open();

        EXPECT_EQ(WriteAttempt(file, c.total, c.blocks), c.refused ? LimitMessage : "");
        // Close(false) keeps a file that was within the limit but deletes one whose attempt was
        // refused, taking the previous content with it.
        file.Close(false);

        if (c.refused) {
            EXPECT_FALSE(std::filesystem::exists(path)) << "nothing of an oversized document is kept";
        } else {
            EXPECT_EQ(ReadFileText(path), "aaaaaabbbbb");
        }
    }
}

TEST(DownFileTest, AttemptWithinTheLimitAfterARefusedOneIsKept) {
    TTempDir dir;
    const std::filesystem::path path = dir.Path() / "update.xml";
    TDownFile file(path.string(), 10);
    file.Open();

    // 16 bytes against a limit of 10 are refused. The next attempt of 4 bytes is accepted, so a
    // refusal applies only to the attempt that caused it.
    EXPECT_EQ(WriteAttempt(file, 0, {std::string(8, 'a'), std::string(8, 'a')}), LimitMessage);
    EXPECT_EQ(WriteAttempt(file, 4, {"<ok>"}), "");
    file.Close(true);

    EXPECT_EQ(ReadFileText(path), "<ok>");
}

// The update document: attempts write beside it, and only a complete transfer replaces it.
TEST(DownFileTest, ReplacingFileKeepsThePreviousOneUntilTheTransferCompletes) {
    struct Case {
        const char* name;
        const char* previous; // nullptr: none
        std::vector<std::string> blocks;
        bool complete;
        const char* expected; // nullptr: no file
    };
    for (const Case& c : {
             Case{"complete", "<old/>", {"<new>", "</new>"}, true, "<new></new>"},
             Case{"complete without a previous one", nullptr, {"<new/>"}, true, "<new/>"},
             Case{"empty but complete", "<old/>", {}, true, ""},
             Case{"failed", "<old/>", {"<new"}, false, "<old/>"},
             Case{"failed without a previous one", nullptr, {"<new"}, false, nullptr},
             Case{"beyond the limit", "<old/>", {std::string(17, 'a')}, false, "<old/>"},
         }) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        const std::filesystem::path path = dir.Path() / "update.xml";
        if (c.previous)
            WriteFileText(path, c.previous);
        // Limit 16 with the whole-file replacement switched on.
        TDownFile file(path.string(), 16, true);
        file.Open();
        // This 26-byte attempt is over the limit of 16 and refused. Its error is ignored, and it
        // must not spoil the next attempt or leave residue.
        WriteAttempt(file, 0, {"an earlier, longer attempt"});
        WriteAttempt(file, 0, c.blocks);
        if (c.previous)
            EXPECT_EQ(ReadFileText(path), c.previous) << "untouched while the transfer runs";
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        file.Close(c.complete);

        if (c.expected)
            EXPECT_EQ(ReadFileText(path), c.expected);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
        // Counts the folder's entries: one when a file is expected, else none, so no side file
        // outlives Close.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), c.expected ? 1 : 0)
            << "nothing else is left in the folder";
    }
}
