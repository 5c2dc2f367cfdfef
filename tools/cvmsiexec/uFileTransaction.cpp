/*
 * Records each file move and each folder it creates as a step, so that Rollback can replay them
 * backwards and Commit can simply discard the backups. Place and Remove both send anything already
 * at a path through MoveAside, which renames it into the backup folder under its step number.
 * Remove also remembers which folders to prune. Commit deletes the backup folder and then removes
 * emptied folders upward from each removed file up to its limit. The destructor rolls back unless
 * Commit or Rollback ran first; both mark the transaction done and clear the steps.
 */
#include "uFileTransaction.h"

#include <stdexcept>
#include <system_error>

namespace cv {

namespace fs = std::filesystem;

TFileTransaction::TFileTransaction(fs::path backup) : FBackup(std::move(backup)) {}

TFileTransaction::~TFileTransaction() {
    if (!FDone)
        Rollback();
}

void TFileTransaction::MoveAside(const fs::path& file) {
    // Creating the backup folder again once it exists does nothing.
    fs::create_directories(FBackup);
    // Numbered by step: names of files from different folders never meet.
    const fs::path backup = FBackup / std::to_string(FSteps.size());
    // rename throws when it fails, for example across file systems. The step is then not recorded,
    // so a rollback does not try to undo it.
    fs::rename(file, backup);
    FSteps.push_back({TStep::TKind::MovedAside, file, backup});
}

void TFileTransaction::Remove(const fs::path& file, const fs::path& pruneUpTo) {
    std::error_code ec;
    // symlink_status makes a symbolic link be moved itself, not its target. The error code turns a
    // missing file into a quiet "not found".
    const fs::file_status status = fs::symlink_status(file, ec);
    // A missing path or a folder records nothing, so removing twice is harmless.
    if (!fs::exists(status) || fs::is_directory(status))
        return;
    MoveAside(file);
    // A prune entry is added only for a file that was actually moved aside.
    FPrune.emplace_back(file.parent_path(), pruneUpTo);
}

void TFileTransaction::Place(const fs::path& source, const fs::path& destination) {
    // The folders that are missing, outermost first, so that a rollback removes exactly those.
    std::vector<fs::path> missing;
    // Example: for destination a/b/c/f where only a exists, missing becomes a/b then a/b/c. They
    // are made in that order and, in the reversed rollback, removed c first.
    for (fs::path folder = destination.parent_path();
         !folder.empty() && !fs::exists(fs::symlink_status(folder)); folder = folder.parent_path())
        missing.insert(missing.begin(), folder);
    for (const fs::path& folder : missing) {
        fs::create_directory(folder);
        FSteps.push_back({TStep::TKind::MadeFolder, folder, {}});
    }
    const fs::file_status status = fs::symlink_status(destination);
    // Checked after the folders are made, so those new folders are still undone by the
    // destructor's rollback.
    if (fs::is_directory(status))
        throw std::runtime_error("A folder is in the way of the file " + destination.string());
    if (fs::exists(status))
        MoveAside(destination);
    // The source is kept as Backup, so a rollback renames the new file back into its staging
    // folder.
    fs::rename(source, destination);
    FSteps.push_back({TStep::TKind::Placed, destination, source});
}

std::vector<std::string> TFileTransaction::Commit() {
    FDone = true;
    std::vector<std::string> problems;
    std::error_code ec;
    // The backup folder goes first; its failure is reported but does not stop the pruning.
    if (fs::exists(FBackup, ec)) {
        fs::remove_all(FBackup, ec);
        if (ec)
            problems.push_back("Cannot delete " + FBackup.string() + ": " + ec.message());
    }
    for (const auto& [first, upTo] : FPrune) {
        const fs::path limit = upTo.lexically_normal();
        // Walks upward from the removed file's folder, deleting each empty one. It stops at the
        // first folder not below the limit, at the first that is not empty or cannot be removed,
        // or after the limit itself. For a removed file P/a/b/f with limit P, it tries P/a/b, then
        // P/a, then P.
        for (fs::path folder = first.lexically_normal();; folder = folder.parent_path()) {
            const fs::path relative = folder.lexically_relative(limit);
            if (relative.empty() || *relative.begin() == "..")
                break; // not below the limit: never touched
            if (!fs::is_empty(folder, ec) || ec || !fs::remove(folder, ec))
                break;
            if (folder == limit)
                break;
        }
    }
    // With the steps cleared, the destructor and any later Rollback have nothing to undo.
    FSteps.clear();
    return problems;
}

std::vector<std::string> TFileTransaction::Rollback() {
    FDone = true;
    std::vector<std::string> problems;
    // Undone in reverse order: a file placed in a newly made folder leaves before that folder is
    // removed, and an old file returns to a destination only after the new one has left it.
    for (auto step = FSteps.rbegin(); step != FSteps.rend(); ++step) {
        std::error_code ec;
        switch (step->Kind) {
        case TStep::TKind::Placed:
            fs::rename(step->Path, step->Backup, ec);
            break;
        case TStep::TKind::MovedAside:
            fs::rename(step->Backup, step->Path, ec);
            break;
        case TStep::TKind::MadeFolder:
            // A folder that is no longer empty is not removed, and the failure is reported.
            fs::remove(step->Path, ec);
            break;
        }
        if (ec)
            problems.push_back("Cannot put back " + step->Path.string() + ": " + ec.message());
    }
    FSteps.clear();
    std::error_code ec;
    fs::remove(FBackup, ec); // empty now, unless something could not be put back
    return problems;
}

} // namespace cv
