/*
 * Maps the Docstore as a network drive. Its network path comes from the update server's address,
 * and its credentials cache key comes from that address's scheme and host.
 * RestoreDocstoreAtStartup ties the rest together in order: it checks that the system can map the
 * drive, picks a drive letter, derives the server when none is stored, fills missing credentials
 * from the session cache or the prompt, and connects. Only a successful mapping mirrors the
 * in-memory Docstore settings into the DOCSTORE registry section. The in-memory configuration is
 * the shared state, and it is already changed along the way when the restore stops early.
 */
#include "docstore/uDocstore.h"

#include "core/ICredentialsPrompt.h"
#include "core/IMessageBox.h"
#include "core/uConfig.h"
#include "core/uCrackURL.h"
#include "core/uCredentialsPromptLock.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uStartup.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "platform/INetDrives.h"
#include "platform/ISystem.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>
#include <optional>

namespace cv {

namespace {

constexpr const char* DocstoreSection = "DOCSTORE";

// Each char goes through unsigned char before std::tolower, because passing a negative char value
// to tolower is undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Used only by the startup restore. The dialog shows the system text for the code ConnectDrive
// returned, while the log line written just before uses LastError.
void ShowConnectError(std::uint32_t code) {
    RequiredService(Services().MessageBox, "MessageBox")
        .Show(gettext("An error occured while connecting to Docstore:") + "\r\n" +
                  NetDrives().SystemMessage(code),
              gettext("Error"), TMsgIcon::Error, TMsgButtons::Ok);
}

// The stored value is written when it is missing, empty or differs from memory.
void WriteIfChanged(TUReg& reg, const char* name, const std::string& value) {
    // ValueExists is asked first so ReadString is never asked for an absent value, and an
    // unchanged value is not rewritten.
    if (!reg.ValueExists(DocstoreSection, name) || reg.ReadString(DocstoreSection, name) != value)
        reg.WriteString(DocstoreSection, name, value);
}

} // namespace

INetDrives& NetDrives() {
    return RequiredService(Services().NetDrives, "NetDrives");
}

bool GetDocstoreURLfromServerURL(std::string& text) {
    try {
        TURLComponents parts;
        if (!CrackURL(text, parts))
            return false;
        const std::string host = parts["hostname"];
        text = Lower(parts["scheme"]) == "https" ? "\\\\" + host + "@ssl\\docstore"
                                                 : "\\\\" + host + "\\docstore";
        return true;
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error GetDocstoreURLfromServerURL | uUtils: ") + error.what());
        return false;
    }
}

std::string DocstoreServerKey(const std::string& address) {
    TURLComponents parts;
    if (!CrackURL(address, parts))
        return {};
    return parts["scheme"] + "://" + parts["hostname"];
}

// Version 7 and above always qualifies, and 5 and below never does. On 6, the web-folder check
// runs only on a 32-bit system, because || stops at a true Is64Bit.
bool DocstoreUsable() {
    const int major = Config().osmajorversion;
    if (major > 6)
        return true;
    return major == 6 && (RequiredService(Services().System, "System").Is64Bit() || WebFolderComponentsOk());
}

// The shared prompt lock is held for the whole call, including the save, so other holders of that
// lock wait. EServiceNotSet from saving is rethrown. Any other failure to remember the credentials
// is only logged, and the answers still come back with true.
bool AskForCredentials(std::string& userName, std::string& password, const std::string& serverKey) {
    std::lock_guard lock(CredentialsPromptLock());
    ICredentialsPrompt& prompt = RequiredService(Services().CredentialsPrompt, "CredentialsPrompt");
    const std::optional<TCredentialsAnswer> answer = prompt.Ask(TCredentialsRequest{
        "Docstore requires authentication. Please provide your credentials.", "", userName});
    if (!answer)
        return false;
    userName = answer->UserName;
    password = answer->Password;
    if (answer->Remember) {
        try {
            SaveCredentialsDocstore(serverKey, userName, password);
        } catch (const EServiceNotSet&) {
            throw;
        } catch (const std::exception& error) {
            LogError("uUtils", "AskForCredentials",
                     std::string("Error saving Docstore credentials: ") + error.what());
        }
    }
    return true;
}

void RestoreDocstoreAtStartup() {
    TDocstoreConfig& docstore = Config().docstore;
    if (!docstore.startup || !DocstoreUsable())
        return;
    INetDrives& drives = NetDrives();
    // A missing letter is replaced by the first free one and kept in memory, so it is the letter
    // that gets mapped and stored.
    if (docstore.driveletter.empty())
        docstore.driveletter = drives.FirstFreeDriveLetter();
    // Any existing connection at the letter ends the restore here, whichever server it leads to.
    // Connected and the registry stay as they were.
    if (!drives.GetDriveConnection(docstore.driveletter).empty()) {
        Logger().Info("Docstore is still connected at drive " + docstore.driveletter +
                      " Server: " + docstore.server);
        return;
    }
    // Without a stored server, one is derived from the update server's address. A failed
    // derivation is only logged.
    if (docstore.server.empty()) {
        docstore.server = Config().updateserverurl;
        if (!GetDocstoreURLfromServerURL(docstore.server))
            Logger().Error("Could not generate Docstore URL from Updateserver (FormCreate)");
    }
    if (docstore.server.empty())
        return;

    const std::string serverKey = DocstoreServerKey(Config().updateserverurl);
    TUReg reg;
    const std::string session = "SESSIONS\\" + serverKey;
    if (docstore.username.empty() && !serverKey.empty() && reg.ValueExists(session, "username"))
        docstore.username = reg.ReadString(session, "username");
    if (docstore.password.empty() && !serverKey.empty() && reg.ValueExists(session, "password"))
        docstore.password = reg.ReadString(session, "password");
    // The prompt appears only while either value is still missing, prefilled with the known user
    // name. Cancel ends the restore before any drive is touched.
    if (docstore.username.empty() || docstore.password.empty()) {
        std::string userName = docstore.username;
        std::string password;
        if (!AskForCredentials(userName, password, serverKey)) {
            Logger().Error("Error saving credentials for Docstore: " + docstore.server +
                           " | ERROR: " + drives.SystemMessage(drives.LastError()));
            return;
        }
        docstore.username = userName;
        docstore.password = password;
    }

    // A nonzero code means failure. Nothing is then written to the registry, so it keeps
    // describing the last successful mapping.
    const std::uint32_t code =
        drives.ConnectDrive(docstore.driveletter, docstore.server, docstore.username, docstore.password);
    if (code != 0) {
        Logger().Error("Error connecting to Docstore at startup. Drive: " + docstore.driveletter +
                       " Server: " + docstore.server +
                       " | ERROR: " + drives.SystemMessage(drives.LastError()));
        ShowConnectError(code);
        return;
    }
    Logger().Info("Docstore connected at CVUpdater startup. Drive: " + docstore.driveletter +
                  " Server: " + docstore.server);
    // Memory is marked connected before the registry mirror. The four strings go through
    // WriteIfChanged, while connected is always written.
    docstore.connected = true;
    WriteIfChanged(reg, "server", docstore.server);
    WriteIfChanged(reg, "username", docstore.username);
    WriteIfChanged(reg, "password", docstore.password);
    WriteIfChanged(reg, "driveletter", docstore.driveletter);
    reg.WriteBool(DocstoreSection, "connected", true);
}

} // namespace cv
