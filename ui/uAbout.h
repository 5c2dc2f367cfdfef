// The about box: the product and version over the about logo, and the copyright and contact text
// whose links open the icon set's page, a mail to the vendor and the vendor's site. UI thread.
#pragma once

#include "ui/uHintedLinkLabel.h"

#include <QDialog>
#include <QLabel>

namespace cv {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

private:
    void FormCreate();
    void LinkLabelCopyrightLinkClick(int link);

    QLabel* ImageLogoAbout = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    THintedLinkLabel* LinkLabelCopyright = nullptr;
};

} // namespace cv
