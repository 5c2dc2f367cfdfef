/*
 * Builds the frame shared by every wizard page: the page fills its sheet through a margin-free
 * layout, with a stretching body above a sunken line and a footer whose left and right button rows
 * sit at opposite edges. Pages add controls to Body, add buttons through AddButton, then call
 * Translate. Each show event runs the page's PageShow.
 */
#include "ui/uWizardBase.h"

#include "ui/uTranslateComponent.h"

namespace cv {
namespace {

constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

} // namespace

TWizardBase::TWizardBase(QWidget* sheet, IFrameHost& host) : QWidget(sheet), Host(host) {
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FBody = new QVBoxLayout;
    FBody->setContentsMargins(11, 8, 11, 8);
    // Stretch factor 1 gives the body all extra height, so the line and footer stay at the bottom.
    layout->addLayout(FBody, 1);

    BevelFooter = new QFrame(this);
    BevelFooter->setObjectName("BevelFooter");
    BevelFooter->setFrameShape(QFrame::HLine);
    BevelFooter->setFrameShadow(QFrame::Sunken);
    layout->addWidget(BevelFooter);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(11, 13, 11, 12);
    footer->setSpacing(6);
    FLeftButtons = new QHBoxLayout;
    FButtons = new QHBoxLayout;
    FButtons->setSpacing(6);
    footer->addLayout(FLeftButtons);
    footer->addStretch(1);
    footer->addLayout(FButtons);
    layout->addLayout(footer);
}

QPushButton* TWizardBase::AddButton(const char* objectName, const char* caption, bool left) {
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(objectName);
    // Left buttons get a wider minimum of 102 by 25; right ones get 75 by 25.
    button->setMinimumSize(left ? 102 : ButtonWidth, ButtonHeight);
    (left ? FLeftButtons : FButtons)->addWidget(button);
    return button;
}

void TWizardBase::Translate() {
    TranslateComponent(this);
}

void TWizardBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PageShow();
}

} // namespace cv
