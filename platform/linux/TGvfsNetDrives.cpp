#include "platform/linux/TGvfsNetDrives.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace cv {
namespace {

thread_local std::uint32_t tLastError = 0;
thread_local std::string tLastGioMessage;

std::uint32_t Fail(std::uint32_t code, const GError* error = nullptr) {
    tLastError = code;
    tLastGioMessage = error ? error->message : "";
    return code;
}

struct TGErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using TGError = std::unique_ptr<GError, TGErrorFree>;

struct TMainContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

struct TObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Taken out of its context first: the context may outlive our reference.
struct TSourceDestroy {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

constexpr const char* TableFolderName = "calvarin-drives";
constexpr const char* EntryGroup = "Drive";

// ---- the drive table ---------------------------------------------------------------------------

// The fallback lies in the shared /tmp: use it only when it is a real folder of ours that nobody else
// can write to.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// GLib's g_get_user_runtime_dir would keep the first value for the life of the process; a session's
// folder is read afresh, like the rest of the session's environment.
std::string SessionFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        return runtime;
    const std::string fallback = "/tmp/cvupdater-" + std::to_string(getuid());
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

struct TDriveEntry {
    char Letter = 0;
    std::string NetworkPath;
    std::string Address;   // the share's GIO address
    std::string MountRoot; // the GVfs mount the share lies in: one per server
    // The mount was made by this table, so the last drive on it takes it down; a mount that was there
    // before (the user's file manager made it) stays.
    bool OwnsMount = false;
};

std::string EntryFile(char letter) {
    return TGvfsNetDrives::TableFolder() + "/" + letter + ".drive";
}

std::optional<TDriveEntry> ReadEntry(char letter) {
    g_autoptr(GKeyFile) file = g_key_file_new();
    if (!g_key_file_load_from_file(file, EntryFile(letter).c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    auto text = [&](const char* key) {
        g_autofree char* value = g_key_file_get_string(file, EntryGroup, key, nullptr);
        return std::string(value ? value : "");
    };
    TDriveEntry entry{letter, text("NetworkPath"), text("Address"), text("MountRoot"),
                      g_key_file_get_boolean(file, EntryGroup, "OwnsMount", nullptr) != FALSE};
    if (entry.NetworkPath.empty() || entry.Address.empty() || entry.MountRoot.empty())
        return std::nullopt;
    return entry;
}

std::vector<TDriveEntry> ReadTable() {
    std::vector<TDriveEntry> entries;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (auto entry = ReadEntry(letter))
            entries.push_back(*entry);
    }
    return entries;
}

bool EnsureTableFolder() {
    const std::string folder = TGvfsNetDrives::TableFolder();
    if (folder.empty())
        return false;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(folder);
}

// The key file, then the drive's folder as a link into the mount. The password is not part of it.
bool WriteEntry(const TDriveEntry& entry, const std::string& localPath) {
    if (!EnsureTableFolder())
        return false;
    g_autoptr(GKeyFile) file = g_key_file_new();
    g_key_file_set_string(file, EntryGroup, "NetworkPath", entry.NetworkPath.c_str());
    g_key_file_set_string(file, EntryGroup, "Address", entry.Address.c_str());
    g_key_file_set_string(file, EntryGroup, "MountRoot", entry.MountRoot.c_str());
    g_key_file_set_boolean(file, EntryGroup, "OwnsMount", entry.OwnsMount);
    if (!g_key_file_save_to_file(file, EntryFile(entry.Letter).c_str(), nullptr))
        return false;
    const std::filesystem::path folder = TGvfsNetDrives::DriveFolder(entry.Letter);
    std::error_code ec;
    if (localPath.empty()) {
        std::filesystem::remove(folder, ec);
        return true;
    }
    // Made beside it and renamed over it, so that the folder never leads to the wrong place.
    std::filesystem::path staged = folder;
    staged += ".new";
    std::filesystem::remove(staged, ec);
    std::filesystem::create_symlink(localPath, staged, ec);
    if (!ec)
        std::filesystem::rename(staged, folder, ec);
    return !ec;
}

void RemoveEntry(char letter) {
    std::error_code ec;
    // remove() takes the link itself, never what it leads to.
    std::filesystem::remove(TGvfsNetDrives::DriveFolder(letter), ec);
    std::filesystem::remove(EntryFile(letter), ec);
}

// ---- GIO ---------------------------------------------------------------------------------------

// Every GIO call of ours runs in one main context of our own, made the thread's default for the
// call. GVfs delivers its news there (a mount came or went, a daemon's connection closed), and we
// take them in before every look at its state: nothing else iterates this context, and the caller's
// event loop does not run while we wait.
GMainContext* GioContext() {
    static const std::unique_ptr<GMainContext, TMainContextUnref> context(g_main_context_new());
    return context.get();
}

class TGioScope {
public:
    TGioScope() {
        g_main_context_push_thread_default(GioContext());
        Pump();
    }
    ~TGioScope() { g_main_context_pop_thread_default(GioContext()); }
    TGioScope(const TGioScope&) = delete;
    TGioScope& operator=(const TGioScope&) = delete;

    static void Pump() {
        while (g_main_context_iteration(GioContext(), FALSE)) {
        }
    }
};

enum class TVfsState { Active, NoSessionBus, NoWebClient };

// GIO picks its file system once per process: GVfs when the session bus and the GVfs daemon answer,
// otherwise the local one, which knows no dav addresses.
TVfsState VfsState() {
    const gchar* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (; schemes && *schemes; ++schemes) {
        if (g_strcmp0(*schemes, "dav") == 0)
            return TVfsState::Active;
    }
    g_autofree char* bus = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus ? TVfsState::NoWebClient : TVfsState::NoSessionBus;
}

std::uint32_t VfsStateCode(TVfsState state) {
    return state == TVfsState::NoSessionBus ? TGvfsNetDrives::ErrorNoNetwork
                                            : TGvfsNetDrives::ErrorWebClientMissing;
}

// The session's mounts as GVfs's mount tracker announces them. GIO's own lookup of the mount a file
// lies in keeps what it found once, and would still show a mount that was taken down elsewhere. The
// monitor lives as long as the process, in our context (made in a TGioScope).
GVolumeMonitor* VolumeMonitor() {
    static const std::unique_ptr<GVolumeMonitor, TObjectUnref> monitor(g_volume_monitor_get());
    return monitor.get();
}

// The mount whose root is that address, or none.
GMount* FindMount(const std::string& root) {
    TGioScope::Pump();
    GList* mounts = g_volume_monitor_get_mounts(VolumeMonitor());
    GMount* found = nullptr;
    for (GList* item = mounts; item; item = item->next) {
        auto* mount = static_cast<GMount*>(item->data);
        g_autoptr(GFile) rootFile = g_mount_get_root(mount);
        g_autofree char* uri = g_file_get_uri(rootFile);
        if (!found && g_strcmp0(uri, root.c_str()) == 0)
            found = G_MOUNT(g_object_ref(mount));
    }
    g_list_free_full(mounts, g_object_unref);
    return found;
}

bool MountExists(const std::string& root) {
    g_autoptr(GMount) mount = FindMount(root);
    return mount != nullptr;
}

// The table's entries, less those whose mount has gone (unmounted elsewhere, GVfs restarted), which
// are dropped from the table. Without GVfs in this process no mount can be seen, so nothing is judged
// gone then.
std::vector<TDriveEntry> LiveEntries() {
    std::vector<TDriveEntry> entries = ReadTable();
    if (VfsState() != TVfsState::Active)
        return entries;
    std::vector<TDriveEntry> live;
    for (const TDriveEntry& entry : entries) {
        if (MountExists(entry.MountRoot))
            live.push_back(entry);
        else
            RemoveEntry(entry.Letter);
    }
    return live;
}

// The end of one asynchronous GIO operation. It lives on the heap: an operation that does not come
// back in time is left behind, and its late answer must still find somewhere to go.
struct TAsyncState {
    bool Done = false;
    bool Ok = false;
    TGError Error;
};

// Operations left behind; their answers may still come.
std::vector<std::shared_ptr<TAsyncState>>& LeftBehind() {
    static std::vector<std::shared_ptr<TAsyncState>> states;
    return states;
}

// Runs one asynchronous operation in our context until it reports back. At the deadline it is
// cancelled, and given a little longer to report; after that it is left behind, so that no daemon
// that hangs can hang the caller. False when the deadline passed.
bool RunAsync(const std::shared_ptr<TAsyncState>& state, std::chrono::steady_clock::time_point deadline,
              GCancellable* cancellable) {
    constexpr auto Grace = std::chrono::seconds(5);
    bool cancelled = false;
    while (!state->Done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline && !cancelled) {
            g_cancellable_cancel(cancellable);
            cancelled = true;
        }
        if (now >= deadline + Grace) {
            LeftBehind().push_back(state);
            return false;
        }
        const auto until = cancelled ? deadline + Grace : deadline;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        const std::unique_ptr<GSource, TSourceDestroy> timer(
            g_timeout_source_new(static_cast<guint>(std::clamp<std::int64_t>(wait, 0, 1000))));
        g_source_set_callback(
            timer.get(), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer.get(), GioContext());
        g_main_context_iteration(GioContext(), TRUE);
    }
    return !cancelled;
}

// Cancels a blocking call from another thread at the deadline.
class TDeadlineWatch {
public:
    TDeadlineWatch(GCancellable* cancellable, std::chrono::steady_clock::time_point deadline)
        : FThread([this, cancellable, deadline] {
              std::unique_lock lock(FMutex);
              if (!FWake.wait_until(lock, deadline, [this] { return FDone; })) {
                  FFired = true;
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~TDeadlineWatch() {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    TDeadlineWatch(const TDeadlineWatch&) = delete;
    TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;
    bool Fired() {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};

// What the mount operation answered for the server.
struct TAnswers {
    const std::string* UserName = nullptr;
    const std::string* Password = nullptr;
    bool InsecureTls = false;
    int PasswordsAsked = 0;
    bool PasswordRejected = false;
    bool QuestionRefused = false;
};

void OnAskPassword(GMountOperation* operation, const char* /*message*/, const char* /*defaultUser*/,
                   const char* /*defaultDomain*/, GAskPasswordFlags flags, gpointer data) {
    auto* answers = static_cast<TAnswers*>(data);
    // The client asks again only when the server refused what it was given: the same answer would
    // only be refused again.
    if (answers->PasswordsAsked++ > 0) {
        answers->PasswordRejected = true;
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    if (flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED)
        g_mount_operation_set_anonymous(operation, FALSE);
    if (flags & G_ASK_PASSWORD_NEED_DOMAIN)
        g_mount_operation_set_domain(operation, "");
    g_mount_operation_set_username(operation, answers->UserName->c_str());
    g_mount_operation_set_password(operation, answers->Password->c_str());
    // The settings store keeps the password; no keyring gets a copy.
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

// The WebDAV client's only question is whether to trust a certificate the system does not. Its
// answer counts even with the reply "aborted", and the first choice is "yes": a refusal has to choose
// the last one ("no") as well.
void OnAskQuestion(GMountOperation* operation, const char* /*message*/, const char** choices, gpointer data) {
    auto* answers = static_cast<TAnswers*>(data);
    if (answers->InsecureTls) {
        g_mount_operation_set_choice(operation, 0);
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
        return;
    }
    int count = 0;
    while (choices && choices[count])
        ++count;
    answers->QuestionRefused = true;
    g_mount_operation_set_choice(operation, std::max(count - 1, 0));
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

std::uint32_t CodeOf(const GError* error, const TAnswers* answers) {
    // Refused after credentials were given: the server did not take them. (Asked once more, GVfs
    // says so; with an empty user name it gives up at once.)
    if (answers &&
        (answers->PasswordRejected ||
         (answers->PasswordsAsked > 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))))
        return TGvfsNetDrives::ErrorLogonFailure;
    if ((answers && answers->QuestionRefused) || error->domain == G_TLS_ERROR)
        return TGvfsNetDrives::ErrorUntrustedCertificate;
    if (error->domain == G_RESOLVER_ERROR)
        return TGvfsNetDrives::ErrorBadNetPath;
    if (error->domain == G_DBUS_ERROR)
        return TGvfsNetDrives::ErrorNoNetwork;
    if (error->domain != G_IO_ERROR)
        return TGvfsNetDrives::ErrorUnexpectedNetError;
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
    case G_IO_ERROR_NOT_DIRECTORY:
    case G_IO_ERROR_NOT_SUPPORTED: // a web server that does not speak WebDAV there
        return TGvfsNetDrives::ErrorBadNetName;
    case G_IO_ERROR_PERMISSION_DENIED:
        return TGvfsNetDrives::ErrorAccessDenied;
    case G_IO_ERROR_HOST_NOT_FOUND:
    case G_IO_ERROR_HOST_UNREACHABLE:
    case G_IO_ERROR_NETWORK_UNREACHABLE:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_TIMED_OUT:
        return TGvfsNetDrives::ErrorBadNetPath;
    case G_IO_ERROR_CANCELLED:
        return TGvfsNetDrives::ErrorTimeout; // only our deadline cancels
    case G_IO_ERROR_DBUS_ERROR:
        return TGvfsNetDrives::ErrorNoNetwork;
    default:
        return TGvfsNetDrives::ErrorUnexpectedNetError;
    }
}

void OnMounted(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<TAsyncState*>(data);
    GError* error = nullptr;
    state->Ok = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
    state->Error.reset(error);
    state->Done = true;
}

void OnUnmounted(GObject* source, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<TAsyncState*>(data);
    GError* error = nullptr;
    state->Ok = g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error);
    state->Error.reset(error);
    state->Done = true;
}

// 0, or the code of the failure. A server that is not mounted (any more) counts as unmounted.
std::uint32_t Unmount(const std::string& root, std::chrono::milliseconds timeout) {
    g_autoptr(GMount) mount = FindMount(root);
    if (!mount)
        return 0;
    g_autoptr(GMountOperation) operation = g_mount_operation_new();
    g_autoptr(GCancellable) cancellable = g_cancellable_new();
    const auto state = std::make_shared<TAsyncState>();
    // Forced: files that are open on the drive do not keep it.
    g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_FORCE, operation, cancellable, &OnUnmounted,
                                   state.get());
    if (!RunAsync(state, std::chrono::steady_clock::now() + timeout, cancellable))
        return Fail(TGvfsNetDrives::ErrorTimeout, state->Error.get());
    if (!state->Ok && !g_error_matches(state->Error.get(), G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED))
        return Fail(CodeOf(state->Error.get(), nullptr), state->Error.get());
    return 0;
}

// Mounts the server of share with the credentials; 0 or the code of the failure.
std::uint32_t Mount(GFile* share, const std::string& userName, const std::string& password, bool insecureTls,
                    std::chrono::steady_clock::time_point deadline) {
    g_autoptr(GMountOperation) operation = g_mount_operation_new();
    TAnswers answers{&userName, &password, insecureTls};
    g_signal_connect(operation, "ask-password", G_CALLBACK(&OnAskPassword), &answers);
    g_signal_connect(operation, "ask-question", G_CALLBACK(&OnAskQuestion), &answers);
    g_autoptr(GCancellable) cancellable = g_cancellable_new();
    const auto state = std::make_shared<TAsyncState>();
    g_file_mount_enclosing_volume(share, G_MOUNT_MOUNT_NONE, operation, cancellable, &OnMounted, state.get());
    const bool inTime = RunAsync(state, deadline, cancellable);
    // The client may hold on to the operation; nothing of ours may be reached through it later.
    g_signal_handlers_disconnect_by_data(operation, &answers);
    if (!inTime)
        return Fail(TGvfsNetDrives::ErrorTimeout, state->Error.get());
    if (state->Ok || g_error_matches(state->Error.get(), G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
        return 0;
    // The server answered, but not as WebDAV, or the name is no folder there: GVfs has no code of
    // its own for either.
    if (g_error_matches(state->Error.get(), G_IO_ERROR, G_IO_ERROR_FAILED) && !answers.PasswordRejected)
        return Fail(TGvfsNetDrives::ErrorBadNetName, state->Error.get());
    return Fail(CodeOf(state->Error.get(), &answers), state->Error.get());
}

// GIO's lookup of the mount a file lies in keeps what it found, and a mount that went away elsewhere
// (the user took it down, GVfs restarted) fails the calls that still reach for it like this.
bool IsStaleMountError(const GError* error) {
    return error->domain == G_DBUS_ERROR ||
           error->domain == g_quark_from_static_string("g-vfs-error-quark") ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
}

// GIO drops what it keeps about a mount when asked to unmount it, whatever the answer; GIO has no
// other way to make it forget a mount that has gone.
void ForgetStaleMount(GFile* share, std::chrono::steady_clock::time_point deadline) {
    g_autoptr(GMount) stale = g_file_find_enclosing_mount(share, nullptr, nullptr);
    if (!stale)
        return;
    g_autoptr(GCancellable) cancellable = g_cancellable_new();
    const auto state = std::make_shared<TAsyncState>();
    g_mount_unmount_with_operation(stale, G_MOUNT_UNMOUNT_NONE, nullptr, cancellable, &OnUnmounted,
                                   state.get());
    RunAsync(state, deadline, cancellable);
}

// Whether the share is a folder on the mounted server; 0 or the code of the failure. Blocking, with
// the deadline enforced from outside: GVfs answers asynchronous calls for a mount it already knows
// through the process's global main context, which runs only when the caller's loop does.
std::uint32_t CheckShare(GFile* share, std::chrono::steady_clock::time_point deadline) {
    // A daemon that has ended since GVfs last spoke to it fails the first call, which makes GVfs look
    // the mount up afresh.
    for (int attempt = 0;; ++attempt) {
        g_autoptr(GCancellable) cancellable = g_cancellable_new();
        GError* raw = nullptr;
        g_autoptr(GFileInfo) info = nullptr;
        bool fired = false;
        {
            TDeadlineWatch watch(cancellable, deadline);
            info = g_file_query_info(share, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                                     cancellable, &raw);
            fired = watch.Fired();
        }
        TGError error(raw);
        if (fired)
            return Fail(TGvfsNetDrives::ErrorTimeout, error.get());
        if (info) {
            if (g_file_info_get_file_type(info) != G_FILE_TYPE_DIRECTORY)
                return Fail(TGvfsNetDrives::ErrorBadNetName);
            return 0;
        }
        if (attempt > 0 || !IsStaleMountError(error.get()))
            return Fail(CodeOf(error.get(), nullptr), error.get());
        ForgetStaleMount(share, deadline);
    }
}

bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The characters a Windows share name cannot hold, and the separators.
bool IsShareCharacter(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F &&
           std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
    return text;
}

} // namespace

TGvfsNetDrives::TGvfsNetDrives(TGvfsNetDrivesOptions options) : FOptions(options) {}

std::string TGvfsNetDrives::TableFolder() {
    const std::string session = SessionFolder();
    return session.empty() ? std::string() : session + "/" + TableFolderName;
}

std::string TGvfsNetDrives::DriveFolder(char letter) {
    return TableFolder() + "/" + letter;
}

std::optional<char> TGvfsNetDrives::ParseDriveLetter(const std::string& drive) {
    if (drive.size() != 2 || drive[1] != ':' || !g_ascii_isalpha(drive[0]))
        return std::nullopt;
    return g_ascii_toupper(drive[0]);
}

std::optional<TDavLocation> TGvfsNetDrives::ParseNetworkPath(const std::string& networkPath) {
    if (networkPath.rfind("\\\\", 0) != 0)
        return std::nullopt;
    const std::size_t separator = networkPath.find('\\', 2);
    if (separator == std::string::npos)
        return std::nullopt;
    TDavLocation location;
    location.Share = networkPath.substr(separator + 1);
    // host[@ssl][@port]
    const std::string hostPart = Lower(networkPath.substr(2, separator - 2));
    std::size_t at = hostPart.find('@');
    location.Host = hostPart.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t next = hostPart.find('@', at + 1);
        const std::string suffix =
            hostPart.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (suffix == "ssl" && !location.Tls && location.Port == 0) {
            location.Tls = true;
        } else {
            int port = 0;
            const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), port);
            if (location.Port != 0 || suffix.empty() || error != std::errc() ||
                end != suffix.data() + suffix.size() || port < 1 || port > 65535)
                return std::nullopt;
            location.Port = port;
        }
        at = next;
    }
    if (location.Host.empty() || !std::all_of(location.Host.begin(), location.Host.end(), IsHostCharacter) ||
        location.Share.empty() ||
        !std::all_of(location.Share.begin(), location.Share.end(), IsShareCharacter))
        return std::nullopt;
    return location;
}

std::string TGvfsNetDrives::DavAddress(const TDavLocation& location, int port) {
    g_autofree char* share = g_uri_escape_string(location.Share.c_str(), nullptr, FALSE);
    return std::string(location.Tls ? "davs://" : "dav://") + location.Host +
           (port != 0 ? ":" + std::to_string(port) : std::string()) + "/" + share;
}

std::vector<std::string> TGvfsNetDrives::FreeLetters(const std::set<char>& used) {
    std::vector<std::string> free;
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!used.contains(letter))
            free.push_back(std::string(1, letter) + ":");
    }
    return free;
}

std::uint32_t TGvfsNetDrives::ConnectDrive(const std::string& drive, const std::string& networkPath,
                                           const std::string& userName, const std::string& password) {
    const auto deadline = std::chrono::steady_clock::now() + FOptions.Timeout;
    const std::optional<char> letter = ParseDriveLetter(drive);
    if (!letter)
        return Fail(ErrorBadDevice);
    const std::optional<TDavLocation> location = ParseNetworkPath(networkPath);
    if (!location)
        return Fail(ErrorBadNetPath);
    if (*letter == 'C')
        return Fail(ErrorAlreadyAssigned); // the system drive
    TGioScope scope;
    const std::vector<TDriveEntry> entries = LiveEntries();
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const TDriveEntry& e) { return e.Letter == *letter; }))
        return Fail(ErrorAlreadyAssigned);
    if (const TVfsState state = VfsState(); state != TVfsState::Active)
        return Fail(VfsStateCode(state));
    if (!EnsureTableFolder())
        return Fail(ErrorUnexpectedNetError);

    const int port = location->Port != 0 ? location->Port
                     : location->Tls     ? FOptions.HttpsPort
                                         : FOptions.HttpPort;
    TDriveEntry entry{*letter, networkPath, DavAddress(*location, port),
                      DavAddress({location->Tls, location->Host, "", 0}, port), false};
    g_autoptr(GFile) share = g_file_new_for_uri(entry.Address.c_str());

    // One mount serves every share of a server. A mount that is already there was made with the
    // credentials of whoever made it; the client has no way to check others against it.
    const bool mountHere = !MountExists(entry.MountRoot);
    if (mountHere) {
        if (const std::uint32_t code = Mount(share, userName, password, FOptions.InsecureTls, deadline);
            code != 0)
            return code;
    }
    // A mount made for a drive that is not to be leaves with it.
    auto undo = [&](std::uint32_t code) {
        const std::uint32_t lastError = tLastError;
        const std::string lastMessage = tLastGioMessage;
        if (mountHere)
            Unmount(entry.MountRoot, FOptions.Timeout);
        tLastError = lastError;
        tLastGioMessage = lastMessage;
        return code;
    };
    // The mount answers for the server; whether the share is there only a look at it tells.
    if (const std::uint32_t code = CheckShare(share, deadline); code != 0)
        return undo(code);

    // A drive added to a mount of this table's shares the duty of taking it down.
    entry.OwnsMount = mountHere || std::any_of(entries.begin(), entries.end(), [&](const TDriveEntry& e) {
                          return e.MountRoot == entry.MountRoot && e.OwnsMount;
                      });
    // The local folder needs gvfs-fuse; without it the drive is there for GIO programs only.
    g_autofree char* localPath = g_file_get_path(share);
    if (!WriteEntry(entry, localPath ? localPath : "")) {
        RemoveEntry(*letter);
        return undo(Fail(ErrorUnexpectedNetError));
    }
    return 0;
}

std::uint32_t TGvfsNetDrives::DisconnectDrive(const std::string& drive) {
    const std::optional<char> letter = ParseDriveLetter(drive);
    if (!letter)
        return Fail(ErrorBadDevice);
    const std::optional<TDriveEntry> entry = ReadEntry(*letter);
    if (!entry)
        return Fail(ErrorNotConnected);
    TGioScope scope;
    std::vector<TDriveEntry> sharing = ReadTable();
    std::erase_if(sharing, [&](const TDriveEntry& e) {
        return e.Letter == *letter || e.MountRoot != entry->MountRoot;
    });
    if (sharing.empty() && entry->OwnsMount) {
        if (const TVfsState state = VfsState(); state != TVfsState::Active)
            return Fail(VfsStateCode(state));
        if (const std::uint32_t code = Unmount(entry->MountRoot, FOptions.Timeout); code != 0)
            return code;
    }
    RemoveEntry(*letter);
    return 0;
}

std::string TGvfsNetDrives::GetDriveConnection(const std::string& drive) {
    const std::optional<char> letter = ParseDriveLetter(drive);
    if (!letter) {
        Fail(ErrorBadDevice);
        return {};
    }
    TGioScope scope;
    for (const TDriveEntry& entry : LiveEntries()) {
        if (entry.Letter == *letter)
            return entry.NetworkPath;
    }
    Fail(ErrorNotConnected);
    return {};
}

std::vector<std::string> TGvfsNetDrives::ListFreeDriveLetters() {
    TGioScope scope;
    std::set<char> used{'C'};
    for (const TDriveEntry& entry : LiveEntries())
        used.insert(entry.Letter);
    return FreeLetters(used);
}

std::string TGvfsNetDrives::FirstFreeDriveLetter() {
    const std::vector<std::string> free = ListFreeDriveLetters();
    return free.empty() ? std::string() : free.front();
}

std::string TGvfsNetDrives::SystemMessage(std::uint32_t code) {
    switch (code) {
    case 0:
        return "The operation completed successfully.";
    case ErrorAccessDenied:
        return "Access is denied.";
    case ErrorBadNetPath:
        return "The network path was not found.";
    case ErrorUnexpectedNetError:
        return "An unexpected network error occurred.";
    case ErrorBadNetName:
        return "The network name cannot be found.";
    case ErrorAlreadyAssigned:
        return "The local device name is already in use.";
    case ErrorBadDevice:
        return "The specified device name is invalid.";
    case ErrorNoNetwork:
        return "The network is not present or not started: this session has no session bus.";
    case ErrorLogonFailure:
        return "The user name or password is incorrect.";
    case ErrorTimeout:
        return "This operation returned because the timeout period expired.";
    case ErrorWebClientMissing:
        return "The WebDAV client (GVfs) is not installed or not running in this session.";
    case ErrorNotConnected:
        return "This network connection does not exist.";
    case ErrorUntrustedCertificate:
        return "The server's certificate was not issued by a trusted certificate authority.";
    default:
        return "Unknown error " + std::to_string(code) + ".";
    }
}

std::uint32_t TGvfsNetDrives::LastError() {
    return tLastError;
}

std::string TGvfsNetDrives::LastGioMessage() {
    return tLastGioMessage;
}

} // namespace cv
