// The offer to set the web client's basic-authentication level: why it is needed (with the support
// article as a link) and whether the updater should do it, with administrator rights. Yes and No are
// the only ways out; any other close counts as No. UI thread.
#pragma once

#include "ui/uHintedLinkLabel.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace cv {

class TfrmAuthInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAuthInfo(QWidget* parent = nullptr);

private:
    void lblAuthInfoClick();

    THintedLinkLabel* lblAuthInfo = nullptr;
    QLabel* lblUpdater = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
};

} // namespace cv
