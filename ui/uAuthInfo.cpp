/*
 * Builds the modal credentials dialog in code and turns its result into the answer the prompt
 * interface expects. TQtCredentialsPrompt::Ask creates a new dialog for each request, parented to
 * the window that is active at that moment, and runs it modally. It reads the user name, password
 * and remember flag through Answer only when the dialog was accepted. Every text passes through
 * the translation lookup, and the uQtText conversions move strings between the local encoding and
 * QString in both directions.
 */
#include "ui/uAuthInfo.h"
#include "ui/uQtText.h"

#include "core/uConfig.h"
#include "core/uTranslate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace cv {
namespace {

// Looks the English text up in the catalog first, then converts the result from the local encoding
// into a QString.
QString Translated(const char* english) {
    return FromLocal(gettext(english));
}

} // namespace

TAuthInfoDialog::TAuthInfoDialog(const TCredentialsRequest& request, QWidget* parent) : QDialog(parent) {
    setObjectName("FormAuthInfo");
    setWindowTitle(FromLocal(Config().productname));
    setWindowIcon(QApplication::windowIcon());
    setModal(true);

    LabelMessage = new QLabel(this);
    LabelMessage->setObjectName("LabelMessage");
    LabelMessage->setWordWrap(true);
    // With an empty argument the message is only looked up. Otherwise the argument is filled in
    // through FormatTranslated.
    LabelMessage->setText(FromLocal(request.MessageArgument.empty()
                                        ? gettext(request.Message)
                                        : FormatTranslated(request.Message, request.MessageArgument)));

    // The user name is prefilled from the request, while the password always starts empty.
    edtUserName = new QLineEdit(FromLocal(request.UserName), this);
    edtUserName->setObjectName("edtUserName");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    auto* userLabel = new QLabel(Translated("&Username:"), this);
    userLabel->setObjectName("LabelUserName");
    // The buddy lets the label's &-marked letter move the keyboard focus into the field it names.
    userLabel->setBuddy(edtUserName);
    auto* passwordLabel = new QLabel(Translated("&Password:"), this);
    passwordLabel->setObjectName("LabelPassword");
    passwordLabel->setBuddy(edtPassword);
    chkbRemember = new QCheckBox(Translated("&Remember my password"), this);
    chkbRemember->setObjectName("chkbRemember");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Translated("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(Translated("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->setColumnMinimumWidth(0, 100);
    fields->setHorizontalSpacing(12);
    fields->addWidget(userLabel, 0, 0);
    fields->addWidget(edtUserName, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(edtPassword, 1, 1);
    fields->addWidget(chkbRemember, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(LabelMessage);
    layout->addSpacing(4);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    // The height is fixed to what the layout needs once every row is in, so the dialog can change
    // only in width, and only above 360 pixels.
    setFixedHeight(sizeHint().height());

    // Tab order: user name, password, remember, OK, Cancel.
    setTabOrder(edtUserName, edtPassword);
    setTabOrder(edtPassword, chkbRemember);
    setTabOrder(chkbRemember, ok);
    setTabOrder(ok, cancel);
    // Focus starts on the user name even when it is prefilled, so the user may still change it
    // before typing the password.
    edtUserName->setFocus();
}

TCredentialsAnswer TAuthInfoDialog::Answer() const {
    TCredentialsAnswer answer;
    answer.UserName = ToLocal(edtUserName->text());
    answer.Password = ToLocal(edtPassword->text());
    answer.Remember = chkbRemember->isChecked();
    return answer;
}

std::optional<TCredentialsAnswer> TQtCredentialsPrompt::Ask(const TCredentialsRequest& request) {
    TAuthInfoDialog dialog(request, QApplication::activeWindow());
    // Cancel, Escape and closing the window all reject the dialog and give nullopt. The fields are
    // read only after OK.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Answer();
}

} // namespace cv
