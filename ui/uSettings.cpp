/*
 * Builds the settings page: a tab widget with four tabs, each a column of group boxes, and Save
 * and Cancel buttons. Every control the page logic needs is registered by Named in FControls under
 * a TSettingsControl key, and the page logic FPage reaches the widgets only through these keys.
 * The accessors look a widget up, cast it to the kind they handle, and do nothing or return an
 * empty, false or -1 value when the key is unknown or the widget is of another kind. Clicks, link
 * clicks and a switch to the Docstore tab are forwarded to FPage's handlers, and the widgets
 * belong to their parents through Qt's parent links.
 */
#include "ui/uSettings.h"

#include "ui/uBasicAuthOffer.h"
#include "ui/uQtText.h"

#include "core/uTranslate.h"
#include "docstore/uWebClient.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace cv {

namespace {

using C = TSettingsControl;

// Minimum width of the update server URL field.
constexpr int FieldWidth = 258;

// Hidden characters show as "*", whatever the style's own password character.
void HideCharacters(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet("lineedit-password-character: 42;");
}

// A group box's grid with the margins the tabs share.
QGridLayout* GroupGrid(QGroupBox* group) {
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(10, 2, 10, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    return grid;
}

// A tab with its column of group boxes.
QVBoxLayout* TabPage(QTabWidget* tabs, QWidget*& page, const char* name, const char* caption) {
    // page is an out parameter, so the caller gets both the new tab, to return and register, and
    // its layout, to fill with group boxes.
    page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 4, 2, 0);
    layout->setSpacing(4);
    return layout;
}

} // namespace

// Returns the widget with its own type, so creating and registering fit in one expression. A key
// registered twice keeps the later widget.
template <class T> T* TWizardSettings::Named(T* widget, TSettingsControl control, const char* name) {
    widget->setObjectName(name);
    FControls[control] = widget;
    return widget;
}

TWizardSettings::TWizardSettings(QWidget* sheet, IFrameHost& host)
    : TWizardBase(sheet, host), FPage(*this, host) {
    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName("pcSettings");
    pcSettings->setDocumentMode(true);
    QFont bold = pcSettings->tabBar()->font();
    bold.setBold(true);
    pcSettings->tabBar()->setFont(bold);
    Body()->setContentsMargins(6, 6, 6, 0);
    Body()->addWidget(pcSettings, 1);

    // Each tab page is registered under its tab key so SetVisible and ShowTab can reach it. The
    // Docstore page is also kept in tsDocstore for OnTabChanged to compare against.
    Named(BuildGeneralTab(), C::tsUpdateCheck, "tsUpdateCheck");
    Named(BuildConnectionTab(), C::tsUpdateServer, "tsUpdateServer");
    Named(BuildAdvancedTab(), C::tsAdvanced, "tsAdvanced");
    tsDocstore = Named(BuildDocstoreTab(), C::tsDocstore, "tsDocstore");
    connect(pcSettings, &QTabWidget::currentChanged, this, &TWizardSettings::OnTabChanged);

    QPushButton* save = AddButton("ButtonSave", "&Save");
    QPushButton* cancel = AddButton("ButtonCancel", "&Cancel");
    // The page is the context object of each lambda, so the connections end when the page is
    // destroyed.
    connect(save, &QPushButton::clicked, this, [this] { FPage.OnButtonSaveClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { FPage.OnButtonCancelClick(); });
    Translate();
}

QWidget* TWizardSettings::BuildGeneralTab() {
    QWidget* page = nullptr;
    QVBoxLayout* layout = TabPage(pcSettings, page, "tsUpdateCheck", "General");

    auto* gbUpdateCheck = new QGroupBox("Update Check", page);
    gbUpdateCheck->setObjectName("gbUpdateCheck");
    QGridLayout* grid = GroupGrid(gbUpdateCheck);
    // Both radio buttons share the parent gbUpdateCheck, so Qt's auto-exclusive radio buttons let
    // only one of them be checked.
    auto* automatic =
        Named(new QRadioButton("Automatic Update", gbUpdateCheck), C::rbAutomaticUpdate, "rbAutomaticUpdate");
    auto* interval = Named(new QLabel("Interval:", gbUpdateCheck), C::lblInterval, "lblInterval");
    auto* cbInterval = Named(new QComboBox(gbUpdateCheck), C::cbInterval, "cbInterval");
    // ItemIndex reports positions in this order: 0 Daily, 1 Each 3 days, 2 Weekly.
    cbInterval->addItems({"Daily", "Each 3 days", "Weekly"});
    cbInterval->setFixedWidth(145);
    interval->setBuddy(cbInterval);
    auto* manual =
        Named(new QRadioButton("Manual Update", gbUpdateCheck), C::rbManualUpdate, "rbManualUpdate");
    grid->addWidget(automatic, 0, 0, 1, 3);
    // The 18-pixel spacer in column 0 indents the interval row under the automatic radio button.
    grid->addItem(new QSpacerItem(18, 1), 1, 0);
    grid->addWidget(interval, 1, 1);
    grid->addWidget(cbInterval, 1, 2, Qt::AlignLeft);
    grid->addWidget(manual, 2, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    // clicked comes only from the user or click(), not from setChecked, so filling the page
    // through SetChecked does not run these handlers.
    connect(automatic, &QRadioButton::clicked, this, [this] { FPage.rbAutomaticUpdateClick(); });
    connect(manual, &QRadioButton::clicked, this, [this] { FPage.rbManualUpdateClick(); });
    layout->addWidget(gbUpdateCheck);

    auto* autostart = new QGroupBox("Autostart", page);
    autostart->setObjectName("GroupBox2");
    QGridLayout* autostartGrid = GroupGrid(autostart);
    autostartGrid->addWidget(
        Named(new QCheckBox("Run on Windows Startup", autostart), C::chkbAutostart, "chkbAutostart"), 0, 0);
    layout->addWidget(autostart);
    layout->addStretch(1);
    return page;
}

QWidget* TWizardSettings::BuildConnectionTab() {
    QWidget* page = nullptr;
    QVBoxLayout* layout = TabPage(pcSettings, page, "tsUpdateServer", "Connection");

    auto* gbUpdateServer = new QGroupBox("Update Server", page);
    gbUpdateServer->setObjectName("gbUpdateServer");
    QGridLayout* grid = GroupGrid(gbUpdateServer);
    auto* urlLabel = Named(new QLabel("URL:", gbUpdateServer), C::lblUpdateServerURL, "lblUpdateServerURL");
    auto* url = Named(new QLineEdit(gbUpdateServer), C::edtUpdateServerURL, "edtUpdateServerURL");
    url->setMinimumWidth(FieldWidth);
    urlLabel->setBuddy(url);
    auto* useProxy = Named(new QCheckBox("Use Proxy", gbUpdateServer), C::chkbUseProxy, "chkbUseProxy");
    grid->addWidget(urlLabel, 0, 0);
    grid->addWidget(url, 0, 1);
    grid->addWidget(useProxy, 1, 0, 1, 2);

    // The proxy group sits inside the update server group and spans both of its columns. Its key
    // lets the page logic enable or hide the whole group at once.
    auto* proxy =
        Named(new QGroupBox("Proxy Settings", gbUpdateServer), C::gbProxySettings, "gbProxySettings");
    QGridLayout* proxyGrid = GroupGrid(proxy);
    auto* proxyUrlLabel = Named(new QLabel("URL:", proxy), C::lblProxyURL, "lblProxyURL");
    auto* proxyUrl = Named(new QLineEdit(proxy), C::edtProxyURL, "edtProxyURL");
    auto* portLabel = Named(new QLabel("Port:", proxy), C::lblProxyPort, "lblProxyPort");
    auto* port = Named(new QLineEdit(proxy), C::edtProxyPort, "edtProxyPort");
    port->setFixedWidth(55);
    proxyUrlLabel->setBuddy(proxyUrl);
    portLabel->setBuddy(port);
    auto* authentication =
        Named(new QCheckBox("Use Authentication", proxy), C::chkbAuthentication, "chkbAuthentication");
    auto* userLabel = Named(new QLabel("Username:", proxy), C::lblProxyUsername, "lblProxyUsername");
    auto* user = Named(new QLineEdit(proxy), C::edtProxyUsername, "edtProxyUsername");
    auto* passwordLabel = Named(new QLabel("Password:", proxy), C::lblProxyPassword, "lblProxyPassword");
    auto* password = Named(new QLineEdit(proxy), C::edtProxyPassword, "edtProxyPassword");
    // The proxy password field hides its characters from the start.
    HideCharacters(password);
    userLabel->setBuddy(user);
    passwordLabel->setBuddy(password);
    proxyGrid->addWidget(proxyUrlLabel, 0, 0);
    proxyGrid->addWidget(proxyUrl, 0, 1);
    proxyGrid->addWidget(portLabel, 0, 2);
    proxyGrid->addWidget(port, 0, 3);
    proxyGrid->addWidget(authentication, 1, 0, 1, 4);
    proxyGrid->addWidget(userLabel, 2, 0);
    proxyGrid->addWidget(user, 2, 1);
    proxyGrid->addWidget(passwordLabel, 3, 0);
    proxyGrid->addWidget(password, 3, 1);
    proxyGrid->setColumnStretch(1, 1);
    grid->addWidget(proxy, 2, 0, 1, 2);
    // As with the radio buttons, clicked ignores programmatic changes made through SetChecked.
    connect(useProxy, &QCheckBox::clicked, this, [this] { FPage.chkbUseProxyClick(); });
    connect(authentication, &QCheckBox::clicked, this, [this] { FPage.chkbAuthenticationClick(); });
    layout->addWidget(gbUpdateServer);
    layout->addStretch(1);
    return page;
}

QWidget* TWizardSettings::BuildAdvancedTab() {
    QWidget* page = nullptr;
    QVBoxLayout* layout = TabPage(pcSettings, page, "tsAdvanced", "Advanced");

    auto* logging = new QGroupBox("Logging", page);
    logging->setObjectName("GroupBox1");
    QGridLayout* grid = GroupGrid(logging);
    // This label has no key, so the page logic cannot reach it.
    auto* levelLabel = new QLabel("&Loglevel:", logging);
    levelLabel->setObjectName("Label1");
    auto* level = Named(new QComboBox(logging), C::cbLogLevel, "cbLogLevel");
    // ItemIndex positions: 0 Debug, 1 Info, 2 Warning, 3 Error.
    level->addItems({"Debug", "Info", "Warning", "Error"});
    level->setFixedWidth(145);
    levelLabel->setBuddy(level);
    auto* viewLog = Named(new THintedLinkLabel(logging), C::LinkLabelViewLog, "LinkLabelViewLog");
    viewLog->SetCaption(gettext("<link>View Logfile...</link>"));
    auto* msiLog = Named(new QCheckBox("Generate MSI protocol", logging), C::cbMSIlog, "cbMSIlog");
    grid->addWidget(levelLabel, 0, 0);
    grid->addWidget(level, 0, 1, Qt::AlignLeft);
    grid->addWidget(viewLog, 1, 0);
    grid->addWidget(msiLog, 1, 1);
    // The 110-pixel first column lines up the level combo box and the MSI check box in column 1.
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    connect(viewLog, &THintedLinkLabel::LinkClick, this, [this] { FPage.LinkLabelViewLogLinkClick(); });
    layout->addWidget(logging);

    auto* skipped = new QGroupBox("Skipped Updates", page);
    skipped->setObjectName("gbSkippedUpdates");
    QGridLayout* skippedGrid = GroupGrid(skipped);
    // This link gets no caption here. Word wrap and a minimum height of two text lines plus 4
    // pixels (36 pixels for a 16-pixel font) reserve room for a text set later through SetText.
    auto* restore = Named(new THintedLinkLabel(skipped), C::LinkLabelRestore, "LinkLabelRestore");
    restore->setWordWrap(true);
    restore->setMinimumHeight(2 * restore->fontMetrics().height() + 4);
    skippedGrid->addWidget(restore, 0, 0);
    connect(restore, &THintedLinkLabel::LinkClick, this, [this] { FPage.LinkLabelRestoreLinkClick(); });
    layout->addWidget(skipped);
    layout->addStretch(1);
    return page;
}

QWidget* TWizardSettings::BuildDocstoreTab() {
    QWidget* page = nullptr;
    QVBoxLayout* layout = TabPage(pcSettings, page, "tsDocstore", "Docstore");

    // Shown instead of the groups where the Docstore cannot be mapped.
    auto* hint = Named(new QLabel(page), C::lblDocstoreHint, "lblDocstoreHint");
    hint->setWordWrap(true);
    hint->hide();
    auto* update = Named(new THintedLinkLabel(page), C::llWebFolderUpdate, "llWebFolderUpdate");
    update->SetCaption(gettext("<link>Software Update for Web Folders (KB907306)</link>"));
    update->LinkTargets = {FromLocal(gettext("Software Update for Web Folders (KB907306)"))};
    // Like the hint, the link stays hidden until SetVisible shows it.
    update->hide();
    connect(update, &THintedLinkLabel::LinkClick, this, [this] { FPage.llWebFolderUpdateClick(); });
    layout->addWidget(hint);
    layout->addWidget(update);

    auto* server = Named(new QGroupBox("Server", page), C::gbServer, "gbServer");
    QGridLayout* grid = GroupGrid(server);
    auto* serverLabel = Named(new QLabel("Server:", server), C::lbldocServer, "lbldocServer");
    auto* address = Named(new QLineEdit(server), C::edtDocServer, "edtDocServer");
    serverLabel->setBuddy(address);
    grid->addWidget(serverLabel, 0, 0);
    grid->addWidget(address, 0, 1, 1, 3);

    // The credentials and drive groups are children of the server group, so disabling or hiding
    // gbServer affects them too.
    auto* credentials = Named(new QGroupBox("Credentials", server), C::gbCredentials, "gbCredentials");
    QGridLayout* credentialsGrid = GroupGrid(credentials);
    auto* userLabel = Named(new QLabel("User name:", credentials), C::lblDocUsername, "lblDocUsername");
    auto* user = Named(new QLineEdit(credentials), C::edtDocUsername, "edtDocUsername");
    auto* passwordLabel = Named(new QLabel("Password:", credentials), C::lblDocPassword, "lblDocPassword");
    auto* password = Named(new QLineEdit(credentials), C::edtDocPassword, "edtDocPassword");
    HideCharacters(password);
    userLabel->setBuddy(user);
    passwordLabel->setBuddy(password);
    credentialsGrid->addWidget(userLabel, 0, 0);
    credentialsGrid->addWidget(user, 0, 1);
    credentialsGrid->addWidget(passwordLabel, 1, 0);
    credentialsGrid->addWidget(password, 1, 1);
    credentialsGrid->setColumnMinimumWidth(0, 84);
    grid->addWidget(credentials, 1, 0, 1, 4);

    auto* drive = Named(new QGroupBox("Drive", server), C::gbDrive, "gbDrive");
    QGridLayout* driveGrid = GroupGrid(drive);
    auto* letterLabel = Named(new QLabel("Drive letter:", drive), C::lblDocDriveLetter, "lblDocDriveLetter");
    auto* letters = Named(new QComboBox(drive), C::cbDocDrives, "cbDocDrives");
    // Being editable, the combo box's Text returns what the user typed, and SetText puts text into
    // its edit field even when no item matches.
    letters->setEditable(true);
    letters->setFixedWidth(62);
    letterLabel->setBuddy(letters);
    driveGrid->addWidget(letterLabel, 0, 0);
    driveGrid->addWidget(letters, 0, 1);
    auto* startup = Named(new QCheckBox("Restore at startup", server), C::cbDocStartup, "cbDocStartup");
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    auto* connectButton = Named(new QPushButton("Connect", server), C::btnDocConnect, "btnDocConnect");
    auto* disconnectButton =
        Named(new QPushButton("Disconnect", server), C::btnDocDisconnect, "btnDocDisconnect");
    // Both buttons get the same minimum size and stack in column 3.
    for (QPushButton* button : {connectButton, disconnectButton}) {
        button->setMinimumSize(75, 25);
        buttons->addWidget(button);
    }
    grid->addWidget(drive, 2, 0, 1, 2);
    // Column 2 stretches, which pushes the button column to the right edge and leaves the startup
    // check box at the bottom left of its cell.
    grid->addWidget(startup, 2, 2, Qt::AlignLeft | Qt::AlignBottom);
    grid->addLayout(buttons, 2, 3, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    connect(connectButton, &QPushButton::clicked, this, [this] { FPage.btnDocConnectClick(); });
    connect(disconnectButton, &QPushButton::clicked, this, [this] { FPage.btnDocDisconnectClick(); });
    layout->addWidget(server);
    layout->addStretch(1);
    return page;
}

void TWizardSettings::InitPage(const TPageData& /*data*/) {
    // The page data is not used here.
    FPage.InitPage();
}

void TWizardSettings::OnTabChanged(int index) {
    // Compares widgets, not indices, because the Docstore tab's position depends on the tabs added
    // before it.
    if (pcSettings->widget(index) == tsDocstore)
        FPage.tsDocstoreShow();
}

QWidget* TWizardSettings::Control(TSettingsControl control) const {
    // An unknown key gives nullptr, which every accessor below treats as nothing to read or
    // change.
    const auto found = FControls.find(control);
    return found == FControls.end() ? nullptr : found->second;
}

std::string TWizardSettings::Text(TSettingsControl control) const {
    QWidget* widget = Control(control);
    // Handles line edits, combo boxes and labels. Check boxes, buttons and groups read as an empty
    // string. For a label, a markup property stored by SetText wins over the displayed text, so
    // the string given is read back unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return ToLocal(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return ToLocal(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return ToLocal(label->property("markup").isValid() ? label->property("markup").toString()
                                                           : label->text());
    return {};
}

void TWizardSettings::SetText(TSettingsControl control, const std::string& text) {
    QWidget* widget = Control(control);
    // A hinted link label keeps the given text in the markup property for Text and also gets it as
    // its caption. Widgets of kinds not handled here stay unchanged.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(FromLocal(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->setCurrentText(FromLocal(text));
    } else if (auto* link = qobject_cast<THintedLinkLabel*>(widget)) {
        link->setProperty("markup", FromLocal(text));
        link->SetCaption(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(FromLocal(text));
    }
}

bool TWizardSettings::Checked(TSettingsControl control) const {
    auto* button = qobject_cast<QAbstractButton*>(Control(control));
    // An unknown key or a widget that is not a button reads as unchecked.
    return button && button->isChecked();
}

void TWizardSettings::SetChecked(TSettingsControl control, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(control)))
        button->setChecked(checked);
}

int TWizardSettings::ItemIndex(TSettingsControl control) const {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    // An unknown key or a widget that is not a combo box gives -1, the same value QComboBox uses
    // when nothing is selected.
    return combo ? combo->currentIndex() : -1;
}

void TWizardSettings::SetItemIndex(TSettingsControl control, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Control(control)))
        combo->setCurrentIndex(index);
}

void TWizardSettings::SetItems(TSettingsControl control, const std::vector<std::string>& items) {
    auto* combo = qobject_cast<QComboBox*>(Control(control));
    if (!combo)
        return;
    // Replaces the list instead of merging into it, so an empty vector leaves the combo box with
    // no items.
    combo->clear();
    for (const std::string& item : items)
        combo->addItem(FromLocal(item));
}

bool TWizardSettings::Enabled(TSettingsControl control) const {
    QWidget* widget = Control(control);
    // An unknown key reads as disabled.
    return widget && widget->isEnabled();
}

void TWizardSettings::SetEnabled(TSettingsControl control, bool enabled) {
    if (QWidget* widget = Control(control))
        widget->setEnabled(enabled);
}

void TWizardSettings::SetVisible(TSettingsControl control, bool visible) {
    QWidget* widget = Control(control);
    if (!widget)
        return;
    // indexOf is -1 for anything that is not a tab page. Tab pages are hidden through the tab bar,
    // because the tab widget itself shows and hides its pages when switching tabs.
    if (const int tab = pcSettings->indexOf(widget); tab >= 0)
        pcSettings->setTabVisible(tab, visible);
    else
        widget->setVisible(visible);
}

void TWizardSettings::SetWidth(TSettingsControl control, int width) {
    // setFixedWidth sets both the minimum and the maximum width.
    if (QWidget* widget = Control(control))
        widget->setFixedWidth(width);
}

void TWizardSettings::SetFocus(TSettingsControl control) {
    if (QWidget* widget = Control(control))
        widget->setFocus(Qt::OtherFocusReason);
}

void TWizardSettings::ShowTab(TSettingsControl tab) {
    // Meant for the tab keys, whose widgets are the tab pages.
    if (QWidget* widget = Control(tab))
        pcSettings->setCurrentWidget(widget);
}

void TWizardSettings::SetMasked(TSettingsControl control, bool masked) {
    // Masking also makes the field read-only. Unmasking restores normal echo and editing, and a
    // password field built with HideCharacters then shows its text in plain form.
    if (auto* edit = qobject_cast<QLineEdit*>(Control(control))) {
        if (masked)
            HideCharacters(edit);
        else
            edit->setEchoMode(QLineEdit::Normal);
        edit->setReadOnly(masked);
    }
}

void TWizardSettings::SetLinkTargets(TSettingsControl control, const std::vector<std::string>& targets) {
    if (auto* link = qobject_cast<THintedLinkLabel*>(Control(control))) {
        // Replaces the targets; an empty vector leaves the link with none.
        link->LinkTargets.clear();
        for (const std::string& target : targets)
            link->LinkTargets.append(FromLocal(target));
    }
}

bool TWizardSettings::AskBasicAuthOffer() {
    // The dialog runs modally with the page as its parent. Only acceptance gives true, so
    // cancelling or closing it gives false.
    TfrmAuthInfo offer(this);
    return offer.exec() == QDialog::Accepted;
}

} // namespace cv
