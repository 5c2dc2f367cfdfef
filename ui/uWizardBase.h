// The base of the wizard's pages: a frame that fills its sheet in the main window's page stack, with
// the footer line and the row of buttons below it, and the four operations the main window drives
// every page with. UI thread.
#pragma once

#include "discovery/IFrameHost.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace cv {

class TWizardBase : public QWidget, public IWizardPage {
    Q_OBJECT
public:
    // Builds the frame on sheet and keeps host for the page's navigation.
    TWizardBase(QWidget* sheet, IFrameHost& host);

    // Runs whenever the page becomes the visible one.
    virtual void PageShow() = 0;
    // IWizardPage. ReinitPage does nothing unless the page says otherwise.
    void ReinitPage() override {}

protected:
    // The page's own controls go here, above the footer line.
    QVBoxLayout* Body() const { return FBody; }
    // A button of the footer row; the right-most is added last, a left one with left = true.
    QPushButton* AddButton(const char* objectName, const char* caption, bool left = false);
    // Translates the page's texts once its controls exist.
    void Translate();
    void showEvent(QShowEvent* event) override;

    IFrameHost& Host;

private:
    QVBoxLayout* FBody = nullptr;
    QFrame* BevelFooter = nullptr;
    QHBoxLayout* FButtons = nullptr;
    QHBoxLayout* FLeftButtons = nullptr;
};

} // namespace cv
