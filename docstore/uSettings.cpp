/*
 * Drives the settings page through ISettingsView. InitPage copies the shared Config into the
 * controls and then runs the click handlers once, so the enabled states match the loaded values.
 * Save copies the controls back, persists them and closes the page. The Docstore tab keeps its own
 * cycle: Connect and Disconnect map or unmap the drive through NetDrives and write the DOCSTORE
 * registry section at once, independent of Save. Closing either reopens the updates page or hides
 * the host, depending on the ReturnToUpdatesPage flag.
 */
#include "docstore/uSettings.h"

#include "core/IMessageBox.h"
#include "core/uConfig.h"
#include "core/uIPVersion.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "core/uUReg.h"
#include "docstore/uDocstore.h"
#include "docstore/uWebClient.h"
#include "install/uUtils.h"
#include "platform/INetDrives.h"
#include "platform/IShell.h"

#include <charconv>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace cv {

namespace {

using C = TSettingsControl;

constexpr const char* DocstoreSection = "DOCSTORE";

// The Docstore's fields with their labels, which follow "not connected" together.
constexpr C DocstoreFields[] = {C::edtDocServer,   C::lbldocServer,   C::edtDocUsername, C::lblDocUsername,
                                C::edtDocPassword, C::lblDocPassword, C::cbDocDrives,    C::lblDocDriveLetter,
                                C::cbDocStartup,   C::btnDocConnect};

// Everything but the hint and its link, hidden where the Docstore cannot be mapped.
constexpr C DocstoreControls[] = {
    C::edtDocServer,     C::lbldocServer, C::edtDocUsername,    C::lblDocUsername, C::edtDocPassword,
    C::lblDocPassword,   C::cbDocDrives,  C::lblDocDriveLetter, C::cbDocStartup,   C::btnDocConnect,
    C::btnDocDisconnect, C::gbServer,     C::gbCredentials,     C::gbDrive};

// Every proxy control, the credential ones included, so chkbUseProxyClick switches them as one
// group.
constexpr C ProxyControls[] = {C::gbProxySettings,  C::lblProxyURL,      C::edtProxyURL,
                               C::lblProxyPort,     C::edtProxyPort,     C::chkbAuthentication,
                               C::lblProxyUsername, C::edtProxyUsername, C::lblProxyPassword,
                               C::edtProxyPassword};

// These overlap ProxyControls, so whichever of the two handlers runs last decides these four
// controls.
constexpr C ProxyCredentialControls[] = {C::lblProxyUsername, C::edtProxyUsername, C::lblProxyPassword,
                                         C::edtProxyPassword};

IMessageBox& MessageBox() {
    return RequiredService(Services().MessageBox, "MessageBox");
}

IShell& Shell() {
    return RequiredService(Services().Shell, "Shell");
}

// Only a regular file counts. A directory at the path or any filesystem error yields false, since
// the error_code overload does not throw.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// The page keeps references only, so the view and the host must outlive it.
TSettingsPage::TSettingsPage(ISettingsView& view, IFrameHost& host) : FView(view), FHost(host) {}

void TSettingsPage::PageShow() {
    FHost.SetHeader(gettext("Configuration"));
    FHost.SetSubHeader(gettext("Click 'Save' to apply your changes, or 'Cancel' to abort without saving."));
}

void TSettingsPage::InitPage() {
    const TConfig& config = Config();
    FView.SetChecked(C::rbAutomaticUpdate, config.automaticupdate);
    FView.SetChecked(C::rbManualUpdate, !config.automaticupdate);
    // The stored interval is the drop-down index itself, and Save stores the index back, so the
    // list's item order is the stored encoding.
    FView.SetItemIndex(C::cbInterval, config.updatecheckinterval);
    FView.SetText(C::edtUpdateServerURL, config.updateserverurl);
    // An administrator who fixed the server keeps it out of sight; Save writes it back unchanged.
    FView.SetMasked(C::edtUpdateServerURL, !config.uinteract);
    // Enabled follows uinteract as well, so a masked address also cannot be edited.
    FView.SetEnabled(C::edtUpdateServerURL, config.uinteract);
    FView.SetEnabled(C::lblUpdateServerURL, config.uinteract);
    FView.SetChecked(C::chkbUseProxy, config.updateuseproxy);
    FView.SetText(C::edtProxyURL, config.updateproxyurl);
    // A port below 1 shows as an empty box, and ProxyPort turns an empty box into 0, so a stored 0
    // or -5 comes back from Save as 0.
    FView.SetText(C::edtProxyPort,
                  config.updateproxyport < 1 ? std::string() : std::to_string(config.updateproxyport));
    FView.SetChecked(C::chkbAuthentication, config.updateuseproxyauth);
    FView.SetText(C::edtProxyUsername, config.updateproxyusername);
    FView.SetText(C::edtProxyPassword, config.updateproxypassword);
    FView.SetChecked(C::chkbAutostart, config.autostart);
    FView.SetItemIndex(C::cbLogLevel, config.loglevel);

    // With the proxy box off and authentication ticked, the four credential controls end up
    // enabled, because chkbAuthenticationClick runs after chkbUseProxyClick.
    rbAutomaticUpdateClick();
    chkbUseProxyClick();
    chkbAuthenticationClick();
    // Fills the restore link's text from the current skipped count.
    OnBlacklistChanged();

    const std::string& log = AppPaths().LogFilePath;
    const bool logExists = FileExists(log);
    // The log link gets the file as its only target, and is enabled, only when the file exists.
    FView.SetLinkTargets(C::LinkLabelViewLog,
                         logExists ? std::vector<std::string>{log} : std::vector<std::string>{});
    FView.SetEnabled(C::LinkLabelViewLog, logExists);
    FView.SetChecked(C::cbMSIlog, config.msilog);
    FView.ShowTab(C::tsUpdateCheck);

    // The tab is offered from major version 6 on. On version 6, DocstoreUsable, checked when the
    // tab is shown, can still hide its controls.
    const bool docstoreTab = config.osmajorversion > 5;
    FView.SetVisible(C::tsDocstore, docstoreTab);
    if (!docstoreTab)
        return;
    ShowDocstoreValues();
    // Values go in before the enabled states, so a connected Docstore shows its stored fields
    // greyed out.
    SetDocstoreConnected(config.docstore.connected);
}

void TSettingsPage::FocusUpdateServerURL() {
    FView.ShowTab(C::tsUpdateServer);
    FView.SetFocus(C::edtUpdateServerURL);
}

// Reads the radio button's current state rather than a stored flag, so it serves both radio
// buttons and InitPage.
void TSettingsPage::rbAutomaticUpdateClick() {
    const bool automatic = FView.Checked(C::rbAutomaticUpdate);
    FView.SetEnabled(C::cbInterval, automatic);
    FView.SetEnabled(C::lblInterval, automatic);
}

void TSettingsPage::rbManualUpdateClick() {
    rbAutomaticUpdateClick();
}

void TSettingsPage::chkbUseProxyClick() {
    // The proxy's credentials follow the proxy box here, whatever "Use Authentication" shows; the
    // authentication rule runs after this one when the page loads.
    const bool proxy = FView.Checked(C::chkbUseProxy);
    for (C control : ProxyControls)
        FView.SetEnabled(control, proxy);
}

void TSettingsPage::chkbAuthenticationClick() {
    const bool authentication = FView.Checked(C::chkbAuthentication);
    for (C control : ProxyCredentialControls)
        FView.SetEnabled(control, authentication);
}

// The whole text must parse as an int. "8080" gives 8080, while "", " 80", "80x" or a value beyond
// int give 0. from_chars accepts a leading minus, so "-1" gives -1.
int TSettingsPage::ProxyPort() const {
    const std::string text = FView.Text(C::edtProxyPort);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() ? port : 0;
}

// connectionChanged is computed before Config is overwritten, since afterwards every comparison
// would match. Any difference in address, proxy use, proxy address, port, authentication or proxy
// credentials counts.
void TSettingsPage::OnButtonSaveClick() {
    TConfig& config = Config();
    const int port = ProxyPort();
    const bool connectionChanged = FView.Text(C::edtUpdateServerURL) != config.updateserverurl ||
                                   FView.Checked(C::chkbUseProxy) != config.updateuseproxy ||
                                   FView.Text(C::edtProxyURL) != config.updateproxyurl ||
                                   port != config.updateproxyport ||
                                   FView.Checked(C::chkbAuthentication) != config.updateuseproxyauth ||
                                   FView.Text(C::edtProxyUsername) != config.updateproxyusername ||
                                   FView.Text(C::edtProxyPassword) != config.updateproxypassword;

    config.automaticupdate = FView.Checked(C::rbAutomaticUpdate);
    // A negative item index is clamped to 0 before the narrowing cast.
    config.updatecheckinterval = static_cast<std::uint8_t>(std::max(0, FView.ItemIndex(C::cbInterval)));
    config.updateserverurl = FView.Text(C::edtUpdateServerURL);
    config.autostart = FView.Checked(C::chkbAutostart);
    config.updateuseproxy = FView.Checked(C::chkbUseProxy);
    config.updateproxyurl = FView.Text(C::edtProxyURL);
    config.updateproxyport = port;
    config.updateuseproxyauth = FView.Checked(C::chkbAuthentication);
    config.updateproxyusername = FView.Text(C::edtProxyUsername);
    config.updateproxypassword = FView.Text(C::edtProxyPassword);
    config.loglevel = static_cast<std::uint8_t>(std::max(0, FView.ItemIndex(C::cbLogLevel)));
    // Docstore values are taken from the page only when a user name was typed; otherwise the
    // remembered ones stay. Connected is never touched here.
    if (config.osmajorversion > 5 && !FView.Text(C::edtDocUsername).empty()) {
        TDocstoreConfig& docstore = config.docstore;
        docstore.server = FView.Text(C::edtDocServer);
        docstore.username = FView.Text(C::edtDocUsername);
        docstore.password = FView.Text(C::edtDocPassword);
        docstore.driveletter = FView.Text(C::cbDocDrives);
        docstore.startup = FView.Checked(C::cbDocStartup);
    }
    config.msilog = FView.Checked(C::cbMSIlog);
    // The next scheduled check is due at once when it would go elsewhere or another way.
    if (connectionChanged)
        SaveLastCheckTime(TDateTime{0.0});
    // PreferIPv6 is recomputed from the address just saved.
    SaveConfig();
    PreferIPv6 = GetIPVersionFromHost(config.updateserverurl);
    ClosePage();
}

void TSettingsPage::OnButtonCancelClick() {
    ClosePage();
}

// ReturnToUpdatesPage is a one-shot flag. It is cleared before reopening, so the next close hides
// the host instead.
void TSettingsPage::ClosePage() {
    if (ReturnToUpdatesPage()) {
        ReturnToUpdatesPage() = false;
        FHost.ReopenPage(PageUpdates);
    } else {
        FHost.Hide();
    }
}

// Three wordings: none, one, and the translated count format for two or more. The link markup is
// left for the view to render.
void TSettingsPage::OnBlacklistChanged() {
    const int count = SkippedCount();
    std::string text;
    if (count == 0)
        text = gettext("There are no skipped updates to restore at the moment.");
    else if (count == 1)
        text =
            gettext("You have skipped one update that is not shown anymore. <link>Click here to restore it "
                    "now...</link>");
    else
        text = FormatTranslated("You have skipped %d updates that are not shown anymore. <link>Click here to "
                                "restore them now...</link>",
                                count);
    FView.SetText(C::LinkLabelRestore, text);
}

// The value ClearSkipped returns picks the message. The label is refreshed afterwards to show the
// new count.
void TSettingsPage::LinkLabelRestoreLinkClick() {
    const int restored = ClearSkipped();
    std::string text;
    if (restored == 0)
        text = gettext("No Updates have been restored.");
    else if (restored == 1)
        text = gettext("One update has been restored successfully.");
    else
        text = FormatTranslated("%d updates have been restored successfully.", restored);
    MessageBox().Show(text, gettext("Information"), TMsgIcon::Information, TMsgButtons::Ok);
    OnBlacklistChanged();
}

// The request is logged before the existence check, so a missing file leaves only that log line.
// EServiceNotSet passes through, and any other std::exception from opening is logged.
void TSettingsPage::LinkLabelViewLogLinkClick() {
    const std::string& log = AppPaths().LogFilePath;
    Logger().Info("Displaying " + log);
    if (!FileExists(log))
        return;
    try {
        Shell().OpenDocument(log, std::filesystem::path(log).parent_path().string());
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        LogError("TWizardSettings", "LinkLabelViewLogLinkClick",
                 std::string("Error displaying logfile") + error.what());
    }
}

// Only EShellError is caught and logged; anything else reaches the caller.
void TSettingsPage::llWebFolderUpdateClick() {
    try {
        Shell().OpenDocument(WebFolderUpdateURL(), "");
    } catch (const EShellError& error) {
        LogError("TWizardSettings", "llWebFolderUpdateClick", error.what());
    }
}

// The list is refilled from the letters free right now, and the first one is selected. With none
// free, the box text is empty.
void TSettingsPage::FillDriveLetters() {
    const std::vector<std::string> letters = NetDrives().ListFreeDriveLetters();
    FView.SetItems(C::cbDocDrives, letters);
    FView.SetText(C::cbDocDrives, letters.empty() ? std::string() : letters.front());
}

void TSettingsPage::ShowDocstoreValues() {
    const TDocstoreConfig& docstore = Config().docstore;
    FillDriveLetters();
    FView.SetText(C::edtDocServer, docstore.server);
    FView.SetText(C::edtDocUsername, docstore.username);
    FView.SetText(C::edtDocPassword, docstore.password);
    // Without a letter of its own the first free one stays selected.
    if (!docstore.driveletter.empty())
        FView.SetText(C::cbDocDrives, docstore.driveletter);
    FView.SetChecked(C::cbDocStartup, docstore.startup);
}

// Connected locks the inputs and Connect and unlocks only Disconnect; not connected is the
// reverse. Group boxes and the hint are left alone.
void TSettingsPage::SetDocstoreConnected(bool connected) {
    for (C control : DocstoreFields)
        FView.SetEnabled(control, !connected);
    FView.SetEnabled(C::btnDocDisconnect, connected);
}

void TSettingsPage::tsDocstoreShow() {
    TDocstoreConfig& docstore = Config().docstore;
    // Where the system cannot map, connected is cleared in memory and every Docstore control is
    // hidden, leaving only the hint and its download link, and nothing further runs.
    if (!DocstoreUsable()) {
        docstore.connected = false;
        for (C control : DocstoreControls)
            FView.SetVisible(control, false);
        FView.SetWidth(C::lblDocstoreHint, 400);
        FView.SetText(
            C::lblDocstoreHint,
            gettext("For using Docstore functionality it is necessary to install Microsoft KB907306 update "
                    "and reboot the Updater. You can download it here:"));
        FView.SetVisible(C::lblDocstoreHint, true);
        FView.SetVisible(C::llWebFolderUpdate, true);
        return;
    }
    INetDrives& drives = NetDrives();
    // Three cases follow. Connected with the letter still mapped focuses Disconnect. Connected in
    // memory with the mapping gone resets to the not-connected layout. Not connected focuses the
    // server field.
    if (docstore.connected && !drives.GetDriveConnection(docstore.driveletter).empty()) {
        FView.SetFocus(C::btnDocDisconnect);
    } else if (docstore.connected) {
        // The system dropped the mapping meanwhile; the store keeps its value until the next save.
        docstore.connected = false;
        ShowDocstoreValues();
        SetDocstoreConnected(false);
    } else {
        FView.SetFocus(C::edtDocServer);
    }

    // When the registry holds no server or an empty one, an address is derived from the stored
    // update server address and set in memory and in the field; the registry is not written here.
    // Failures other than EServiceNotSet are only logged.
    try {
        TUReg reg;
        if (!reg.ValueExists(DocstoreSection, "server") ||
            reg.ReadString(DocstoreSection, "server").empty()) {
            std::string address = reg.ReadString("", "updateserverurl");
            if (!address.empty() && GetDocstoreURLfromServerURL(address)) {
                docstore.server = address;
                FView.SetText(C::edtDocServer, address);
            }
        }
    } catch (const EServiceNotSet&) {
        throw;
    } catch (const std::exception& error) {
        Logger().Error(std::string("Error tsDocstoreShow | Generate DocstoreURL | uSettings: ") +
                       error.what());
    }
}

void TSettingsPage::btnDocConnectClick() {
    // Without BasicAuthLevel 2 no mapping is tried. The change is offered instead, and Connect has
    // to be pressed again later.
    if (!BasicAuthLevelIs2()) {
        OfferBasicAuthLevel();
        return;
    }
    INetDrives& drives = NetDrives();
    const std::string drive = FView.Text(C::cbDocDrives);
    const std::string server = FView.Text(C::edtDocServer);
    const std::string userName = FView.Text(C::edtDocUsername);
    const std::string password = FView.Text(C::edtDocPassword);
    // The view's current texts are used, not Config. Config and the registry change only after a
    // zero code, so a failed attempt leaves both as they were.
    const std::uint32_t code = drives.ConnectDrive(drive, server, userName, password);
    if (code != 0) {
        Logger().Error("Error connecting to Docstore. Drive: " + drive + " Server: " + server +
                       " | ERROR: " + drives.SystemMessage(drives.LastError()));
        MessageBox().Show(gettext("An error occured while connecting to Docstore:") + "\r\n" +
                              drives.SystemMessage(code),
                          gettext("Error"), TMsgIcon::Error, TMsgButtons::Ok);
        return;
    }
    Logger().Info("Connected to Docstore. Drive: " + drive + " Server: " + server);
    TDocstoreConfig& docstore = Config().docstore;
    docstore.connected = true;
    SetDocstoreConnected(true);
    docstore.server = server;
    docstore.username = userName;
    docstore.password = password;
    docstore.driveletter = drive;
    docstore.startup = FView.Checked(C::cbDocStartup);
    // Every value is written unconditionally, unlike the startup restore, and startup is taken
    // from the check box at the moment of connecting.
    TUReg reg;
    reg.WriteString(DocstoreSection, "server", server);
    reg.WriteString(DocstoreSection, "username", userName);
    reg.WriteString(DocstoreSection, "password", password);
    reg.WriteString(DocstoreSection, "driveletter", drive);
    reg.WriteBool(DocstoreSection, "startup", docstore.startup);
    reg.WriteBool(DocstoreSection, "connected", true);
}

void TSettingsPage::btnDocDisconnectClick() {
    INetDrives& drives = NetDrives();
    TDocstoreConfig& docstore = Config().docstore;
    // The letter remembered in Config is disconnected, not the one shown in the box; the shown one
    // only appears in the log.
    const std::uint32_t code = drives.DisconnectDrive(docstore.driveletter);
    const std::string shown = FView.Text(C::cbDocDrives);
    if (code != 0) {
        Logger().Error("Error disconnecting from Docstore. Drive: " + shown +
                       " | ERROR: " + drives.SystemMessage(drives.LastError()));
        MessageBox().Show(gettext("An error occured while disconnecting from Docstore:") + "\r\n" +
                              drives.SystemMessage(code),
                          gettext("Error"), TMsgIcon::Error, TMsgButtons::Ok);
        return;
    }
    Logger().Info("Disconnected from Docstore. Drive: " + shown);
    docstore.connected = false;
    SetDocstoreConnected(false);
    // Refilling selects the first free letter. The disconnected letter is then put back as the box
    // text, so the same letter is proposed again.
    FillDriveLetters();
    FView.SetText(C::cbDocDrives, docstore.driveletter);
    // Only connected is cleared in the registry; server, credentials, letter and startup stay
    // stored.
    TUReg().WriteBool(DocstoreSection, "connected", false);
}

void TSettingsPage::OfferBasicAuthLevel() {
    // Declining the offer, or a failed change, is logged and ends the call with nothing stored.
    if (!FView.AskBasicAuthOffer()) {
        Logger().Error("User does not want to change BasicAuthLevel");
        return;
    }
    if (!SetBasicAuthLevelTo2()) {
        Logger().Error("Error setting BasicAuthLevel = 2");
        return;
    }
    // What the user typed survives the restart; the mapping itself waits for it.
    TUReg reg;
    reg.WriteString(DocstoreSection, "server", FView.Text(C::edtDocServer));
    reg.WriteString(DocstoreSection, "username", FView.Text(C::edtDocUsername));
    reg.WriteString(DocstoreSection, "password", FView.Text(C::edtDocPassword));
    reg.WriteString(DocstoreSection, "driveletter", FView.Text(C::cbDocDrives));
    reg.WriteBool(DocstoreSection, "startup", FView.Checked(C::cbDocStartup));
    const TMsgResult answer = MessageBox().Show(
        gettext("You must restart your system for the configuration changes made to take effect. "
                "\r\nClick Yes to restart now or No if you plan to restart manually later."),
        gettext("Information"), TMsgIcon::Information, TMsgButtons::YesNo);
    // Yes reboots at once. With No, the values stay stored and the restart is left to the user.
    if (answer == TMsgResult::Yes)
        RebootSystem(EWX_REBOOT);
}

} // namespace cv
