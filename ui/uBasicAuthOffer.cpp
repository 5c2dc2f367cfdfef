/*
 * Builds the fixed-size dialog that explains why the basic-authentication level must be raised and
 * asks whether the updater should raise it. Yes accepts the dialog and No rejects it. The title
 * bar carries no close button, and Escape rejects as No does. The link in the explanation opens
 * the address from BasicAuthArticleURL through the shell service, and the label shows the same
 * address as its tooltip.
 */
#include "ui/uBasicAuthOffer.h"

#include "ui/uQtText.h"
#include "ui/uTranslateComponent.h"

#include "core/uConfig.h"
#include "core/uLogger.h"
#include "core/uServices.h"
#include "core/uTranslate.h"
#include "docstore/uWebClient.h"
#include "platform/IShell.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace cv {

TfrmAuthInfo::TfrmAuthInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmAuthInfo");
    setWindowTitle("Information");
    setModal(true);

    lblAuthInfo = new THintedLinkLabel(this);
    lblAuthInfo->setObjectName("lblAuthInfo");
    lblAuthInfo->setWordWrap(true);
    lblAuthInfo->setFixedWidth(400);
    lblAuthInfo->SetCaption(gettext("In order to connect to the Docstore it is necessary to set the basic "
                                    "authentication Level to 2 as described in the following article "
                                    "<link>Microsoft KB article 2123563</link>."));
    // One target for the single link mark in the caption. It serves as the hover tooltip, while
    // the click handler opens the address itself.
    lblAuthInfo->LinkTargets = {FromLocal(BasicAuthArticleURL())};
    connect(lblAuthInfo, &THintedLinkLabel::LinkClick, this, [this] { lblAuthInfoClick(); });

    // Formatted first and then looked up, so a catalog may carry the sentence with the product name.
    lblUpdater =
        new QLabel(FromLocal(gettext(FormatText("Should the %s do this for you?", {Config().productname})
                                         .value_or("Should the updater do this for you?"))),
                   this);
    lblUpdater->setObjectName("lblUpdater");

    btnYes = new QPushButton("Yes", this);
    btnYes->setObjectName("btnYes");
    // The administrator-rights mark where the style has one.
    btnYes->setIcon(style()->standardIcon(QStyle::SP_VistaShield));
    btnNo = new QPushButton("No", this);
    btnNo->setObjectName("btnNo");
    // No is the default, so Enter declines the change that needs administrator rights.
    btnNo->setDefault(true);
    for (QPushButton* button : {btnYes, btnNo})
        button->setMinimumSize(75, 25);
    connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(lblAuthInfo);
    layout->addWidget(lblUpdater);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    layout->addStretch(1);
    layout->addLayout(buttons);
    TranslateComponent(this);
    setFixedSize(412, 128);
}

void TfrmAuthInfo::lblAuthInfoClick() {
    try {
        // A failure to open the article is only logged, and the dialog stays open for the answer.
        RequiredService(Services().Shell, "Shell").OpenDocument(BasicAuthArticleURL(), "");
    } catch (const EShellError& error) {
        LogError("TfrmAuthInfo", "lblAuthInfoClick", error.what());
    }
}

} // namespace cv
