// The settings page as its logic sees it: the controls by the names the page gives them, each with
// the few properties the logic reads or sets. The Qt page implements it; tests use a plain one. UI
// thread.
#pragma once

#include <string>
#include <vector>

namespace cv {

enum class TSettingsControl {
    // General
    tsUpdateCheck,
    rbAutomaticUpdate,
    rbManualUpdate,
    lblInterval,
    cbInterval,
    chkbAutostart,
    // Connection
    tsUpdateServer,
    lblUpdateServerURL,
    edtUpdateServerURL,
    chkbUseProxy,
    gbProxySettings,
    lblProxyURL,
    edtProxyURL,
    lblProxyPort,
    edtProxyPort,
    chkbAuthentication,
    lblProxyUsername,
    edtProxyUsername,
    lblProxyPassword,
    edtProxyPassword,
    // Advanced
    tsAdvanced,
    cbLogLevel,
    LinkLabelViewLog,
    cbMSIlog,
    LinkLabelRestore,
    // Docstore
    tsDocstore,
    lblDocstoreHint,
    llWebFolderUpdate,
    gbServer,
    lbldocServer,
    edtDocServer,
    gbCredentials,
    lblDocUsername,
    edtDocUsername,
    lblDocPassword,
    edtDocPassword,
    gbDrive,
    lblDocDriveLetter,
    cbDocDrives,
    cbDocStartup,
    btnDocConnect,
    btnDocDisconnect,
};

class ISettingsView {
public:
    virtual ~ISettingsView() = default;

    // Edits, combo boxes (their edit text), labels and link labels (their markup).
    virtual std::string Text(TSettingsControl control) const = 0;
    virtual void SetText(TSettingsControl control, const std::string& text) = 0;
    // Check boxes and radio buttons.
    virtual bool Checked(TSettingsControl control) const = 0;
    virtual void SetChecked(TSettingsControl control, bool checked) = 0;
    // Drop-down lists.
    virtual int ItemIndex(TSettingsControl control) const = 0;
    virtual void SetItemIndex(TSettingsControl control, int index) = 0;
    virtual void SetItems(TSettingsControl control, const std::vector<std::string>& items) = 0;

    virtual bool Enabled(TSettingsControl control) const = 0;
    virtual void SetEnabled(TSettingsControl control, bool enabled) = 0;
    // A tab (ts...) is shown or hidden in the tab row.
    virtual void SetVisible(TSettingsControl control, bool visible) = 0;
    virtual void SetWidth(TSettingsControl control, int width) = 0;
    virtual void SetFocus(TSettingsControl control) = 0;
    // The active tab.
    virtual void ShowTab(TSettingsControl tab) = 0;
    // An edit whose characters all show as "*", read-only.
    virtual void SetMasked(TSettingsControl control, bool masked) = 0;
    // The targets a link label shows when hovered, in link order.
    virtual void SetLinkTargets(TSettingsControl control, const std::vector<std::string>& targets) = 0;

    // The basic-authentication offer, modal; true for Yes.
    virtual bool AskBasicAuthOffer() = 0;
};

} // namespace cv
