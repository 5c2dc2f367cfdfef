// The credentials prompt as a modal dialog: a message, the user name and the password (shown as
// "*"), "Remember my password", OK and Cancel. Built in code; every text goes through the
// translation lookup. UI thread.
#pragma once

#include "core/ICredentialsPrompt.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace cv {

class TAuthInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAuthInfoDialog(const TCredentialsRequest& request, QWidget* parent = nullptr);
    TCredentialsAnswer Answer() const;

private:
    QLabel* LabelMessage;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QCheckBox* chkbRemember;
};

class TQtCredentialsPrompt : public ICredentialsPrompt {
public:
    std::optional<TCredentialsAnswer> Ask(const TCredentialsRequest& request) override;
};

} // namespace cv
