// Changes to installed files that can be undone until they are made final, so that an installation
// or a removal that fails half-way leaves every file as it was. A file that goes, or that a new file
// takes the place of, is first moved into a backup folder; new files are moved in from their staging
// folder. Every move is a rename, so the backup folder must lie on the files' file system.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cv {

class TFileTransaction {
public:
    // backup: a folder that does not exist yet; it is made when first needed.
    explicit TFileTransaction(std::filesystem::path backup);
    // Undoes what was not committed.
    ~TFileTransaction();
    TFileTransaction(const TFileTransaction&) = delete;
    TFileTransaction& operator=(const TFileTransaction&) = delete;

    // Moves an installed file aside; nothing when there is none. At Commit, the folders it leaves
    // empty go as well, up to and including pruneUpTo.
    void Remove(const std::filesystem::path& file, const std::filesystem::path& pruneUpTo);
    // Moves source to destination, making the folders it needs; a file already there is moved aside.
    // Throws std::filesystem::filesystem_error when that cannot be done (a folder in the way, a file
    // where a folder is needed), and std::runtime_error for a folder at destination.
    void Place(const std::filesystem::path& source, const std::filesystem::path& destination);
    // Makes the changes final: the backups are deleted, and with them the folders that Remove left
    // empty. Returns what could not be cleaned up; the changes stand all the same.
    std::vector<std::string> Commit();
    // Puts everything back, last change first. Returns what could not be put back.
    std::vector<std::string> Rollback();

private:
    struct TStep {
        enum class TKind { MovedAside, Placed, MadeFolder } Kind;
        std::filesystem::path Path;   // the installed file or the folder made
        std::filesystem::path Backup; // MovedAside: where it went; Placed: where it came from
    };
    void MoveAside(const std::filesystem::path& file);

    std::filesystem::path FBackup;
    std::vector<TStep> FSteps;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> FPrune; // folder, up to
    bool FDone = false;
};

} // namespace cv
