// The settings page's logic: every setting in four tabs, loaded from the configuration when the page
// opens and written back by Save, the skipped updates and the log file, and the Docstore tab with its
// drive. The controls are reached through ISettingsView, the window through IFrameHost. UI thread.
#pragma once

#include "discovery/IFrameHost.h"
#include "docstore/ISettingsView.h"

namespace cv {

class TSettingsPage {
public:
    TSettingsPage(ISettingsView& view, IFrameHost& host);

    // The window's header texts for this page.
    void PageShow();
    // Loads every control from the configuration; "General" becomes the active tab.
    void InitPage();
    // The "Connection" tab with the focus in the server address (the prompt for a missing server).
    void FocusUpdateServerURL();

    // Enabling rules.
    void rbAutomaticUpdateClick();
    void rbManualUpdateClick();
    void chkbUseProxyClick();
    void chkbAuthenticationClick();

    void OnButtonSaveClick();
    void OnButtonCancelClick();

    void OnBlacklistChanged();
    void LinkLabelRestoreLinkClick();
    void LinkLabelViewLogLinkClick();
    void llWebFolderUpdateClick();

    // The Docstore tab.
    void tsDocstoreShow();
    void btnDocConnectClick();
    void btnDocDisconnectClick();

private:
    void ClosePage();
    // The fields, labels, the startup box and Connect follow !connected, Disconnect follows connected.
    void SetDocstoreConnected(bool connected);
    void FillDriveLetters();
    // The Docstore's values of the configuration in its fields.
    void ShowDocstoreValues();
    // The offer to set the web client's basic-authentication level, instead of connecting.
    void OfferBasicAuthLevel();
    int ProxyPort() const;

    ISettingsView& FView;
    IFrameHost& FHost;
};

} // namespace cv
