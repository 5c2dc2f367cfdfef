#include "platform/linux/TXdgAutostart.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace cv {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::error_code& error) {
    throw std::runtime_error(what + " " + path.string() + ": " + error.message());
}

} // namespace

fs::path TXdgAutostart::EntryPath() const {
    fs::path configHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored.
    if (xdg != nullptr && *xdg == '/')
        configHome = xdg;
    else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0')
            throw std::runtime_error("Neither XDG_CONFIG_HOME nor HOME is set");
        configHome = fs::path(home) / ".config";
    }
    return configHome / "autostart" / "CVUpdater.desktop";
}

std::string TXdgAutostart::ExecValue(const std::string& path) {
    // The desktop entry rules, written by hand because no library here offers them: an argument with
    // reserved characters is put in double quotes, inside which " ` $ \ take a backslash; "%" is
    // doubled everywhere (field codes); then the key-file escapes of string values apply on top, which
    // is why a backslash in the path ends up as four.
    static const char reserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (path.find_first_of(reserved) != std::string::npos) {
        argument = "\"";
        for (const char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                argument += '\\';
            argument += c;
        }
        argument += '"';
    } else
        argument = path;

    std::string value;
    for (const char c : argument) {
        switch (c) {
        case '%':
            value += "%%";
            break;
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

bool TXdgAutostart::Exists() {
    std::error_code error;
    const fs::path path = EntryPath();
    const bool exists = fs::exists(path, error);
    if (error)
        Fail("Cannot examine", path, error);
    return exists;
}

void TXdgAutostart::Set(const std::string& executablePath) {
    const fs::path path = EntryPath();
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        Fail("Cannot create the folder of", path, error);

    // Written beside the entry and renamed over it, so a session that starts meanwhile never sees half
    // an entry.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << "[Desktop Entry]\n"
             << "Type=Application\n"
             << "Name=CVUpdater\n"
             << "Exec=" << ExecValue(executablePath) << "\n";
        file.close();
        if (!file) {
            const std::error_code writeError(errno != 0 ? errno : EIO, std::generic_category());
            fs::remove(temporary, error);
            Fail("Cannot write", temporary, writeError);
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        Fail("Cannot write", path, error);
    }
}

void TXdgAutostart::Remove() {
    std::error_code error;
    const fs::path path = EntryPath();
    fs::remove(path, error);
    if (error)
        Fail("Cannot remove", path, error);
}

} // namespace cv
