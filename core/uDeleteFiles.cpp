/*
 * Removes what a path or a folder-plus-wildcard pattern names, and clears the cached update
 * document and the download folder. DeleteFiles matches only the last path component and takes the
 * folder part literally, removing each match with remove_all.
 */
#include "core/uDeleteFiles.h"

#include "core/uPaths.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace cv {
namespace {

// Windows-style wildcard match, case-insensitive; "*.*" also matches names without a dot.
// Hand-written: the standard library has no glob matcher, and the OS one would tie this to POSIX.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Greedy match with one backtrack point: starP and starN remember the last '*' and where its
    // run began, and on a mismatch the star absorbs one more character. For example "a*c" against
    // "abbc" retries 'c' at positions 2 and 3 and matches.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool DeleteFiles(const std::string& pattern) {
    namespace fs = std::filesystem;
    if (pattern.empty())
        return false;
    const fs::path path(pattern);
    const std::string leaf = path.filename().string();
    std::error_code ec;
    if (leaf.find_first_of("*?") == std::string::npos) {
        // symlink_status makes a dangling link count as present; when nothing is present the
        // result is false.
        const bool existed = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
        return existed && fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec;
    }
    const fs::path folder = path.parent_path();
    // A pattern without a folder part has an empty parent, fails this test and returns false.
    if (!fs::is_directory(folder, ec))
        return false;
    bool ok = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!WildcardMatch(leaf, it->path().filename().string()))
            continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        // Every match is tried even after a failure; an iteration error ends the loop and fails
        // the result.
        ok = ok && !removeError;
    }
    return ok && !ec;
}

bool DiscardCachedDownloads() {
    const TAppPaths& paths = AppPaths();
    std::error_code error;
    std::filesystem::remove(paths.UpdateDocumentPath, error);
    const bool documentGone = !error;
    std::string folder = paths.DownloadFolder;
    // The separator makes "*.*" the leaf of the pattern rather than part of the folder name.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // DeleteFiles runs first, so the folder is cleared even when the document could not be
    // removed; a document that did not exist counts as gone.
    return DeleteFiles(folder + "*.*") && documentGone;
}

} // namespace cv
